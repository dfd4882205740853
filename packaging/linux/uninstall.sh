#!/bin/sh
# Removes what install.sh put in place and the launcher's start-at-log-on entry, without asking:
# a removed launcher must not be started at every log-on. The launcher's settings, logs and the
# game folder stay where they are.
set -eu

if [ -z "${HOME:-}" ]; then
  echo "uninstall.sh: HOME is not set" >&2
  exit 1
fi
bin_dir=$HOME/.local/bin
case ${XDG_DATA_HOME:-} in
  /*) data_dir=$XDG_DATA_HOME ;;
  *) data_dir=$HOME/.local/share ;;
esac
case ${XDG_CONFIG_HOME:-} in
  /*) config_dir=$XDG_CONFIG_HOME ;;
  *) config_dir=$HOME/.config ;;
esac

# Written by scripts/package from the archive's own contents: bin/… lands in ~/.local/bin,
# share/… in the data folder.
installed="
@INSTALLED_FILES@
"

removed=0
for file in $installed; do
  case $file in
    bin/*) path=$bin_dir/${file#bin/} ;;
    share/*) path=$data_dir/${file#share/} ;;
    *) continue ;;
  esac
  if [ -f "$path" ] || [ -L "$path" ]; then
    rm -f "$path"
    removed=$((removed + 1))
  fi
done

# The entry the launcher's settings page writes. Kept only when it starts the Debian package's
# launcher, which this removal leaves in place.
autostart=$config_dir/autostart/gg.tallowmere.launcher.desktop
if [ -f "$autostart" ] || [ -L "$autostart" ]; then
  if [ -x /usr/games/duskhollow ] && grep -q '^Exec=.*"/usr/games/duskhollow"' "$autostart" 2>/dev/null; then
    :
  else
    rm -f "$autostart"
    echo "The launcher no longer starts when you log in."
  fi
fi

if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$data_dir/applications" ]; then
  update-desktop-database -q "$data_dir/applications" 2>/dev/null || true
fi
if [ -d "$data_dir/icons/hicolor" ]; then
  touch "$data_dir/icons/hicolor"
  if [ -f "$data_dir/icons/hicolor/index.theme" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -f "$data_dir/icons/hicolor" 2>/dev/null || true
  fi
fi

echo "Duskhollow is removed ($removed files). Your settings, logs and game folder are kept."
