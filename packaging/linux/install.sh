#!/bin/sh
# Installs Duskhollow for the current user, without root:
#   the programs      in ~/.local/bin
#   the menu entry    in $XDG_DATA_HOME/applications      (XDG_DATA_HOME defaults to ~/.local/share)
#   the icons         in $XDG_DATA_HOME/icons/hicolor
# Running it again replaces them. ./uninstall.sh (also installed as ~/.local/bin/duskhollow-uninstall)
# removes exactly these files; the launcher's settings, logs and the game stay.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${HOME:-}" ]; then
  echo "install.sh: HOME is not set" >&2
  exit 1
fi
case $HOME in
  *'
'*) echo "install.sh: HOME holds a line break; a menu entry cannot name such a path" >&2; exit 1 ;;
esac
if [ "$(id -u)" -eq 0 ]; then
  echo "install.sh: note: installing for root only; players install it as themselves" >&2
fi
bin_dir=$HOME/.local/bin
case ${XDG_DATA_HOME:-} in
  /*) data_dir=$XDG_DATA_HOME ;;
  *) data_dir=$HOME/.local/share ;;  # unset, empty or relative: the XDG default
esac

# Desktop entry Exec rules: the path goes in double quotes with " ` $ \ escaped by a backslash,
# then the value as a whole doubles every backslash; % is doubled.
exec_argument() {
  printf '%s' "$1" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g'
}

# The Exec line. GLib looks for the program named first before it undoes %%, so a path holding
# % is started by a shell, which GLib finds (not env, which takes a path holding = for a variable).
exec_line() {
  case $1 in
    # shellcheck disable=SC2016  # the shell of the entry expands them
    *%*) printf 'Exec=sh -c "%s" "%s"\n' "$(exec_argument 'exec "$0" "$@"')" "$(exec_argument "$1")" ;;
    *) printf 'Exec="%s"\n' "$(exec_argument "$1")" ;;
  esac
}

# A new file of our own in DIR, made by mktemp (never through a link or a file planted there).
temporary_in() {
  mktemp "$1/.duskhollow-install.XXXXXX"
}

# copy SOURCE DEST MODE: beside the old file, then renamed over it (a link at DEST is replaced,
# not followed), so a running launcher keeps its own file and nothing is ever half written.
copy() {
  mkdir -p "$(dirname "$2")"
  tmp=$(temporary_in "$(dirname "$2")")
  cat "$1" >"$tmp"
  chmod "$3" "$tmp"
  mv -fT "$tmp" "$2"
}

# Every folder written to must take a new file before anything is copied: a folder that cannot
# be written must not leave programs without their menu entry.
for dir in "$bin_dir" "$data_dir/applications" "$data_dir/icons/hicolor"; do
  if ! mkdir -p "$dir" 2>/dev/null || ! probe=$(temporary_in "$dir" 2>/dev/null); then
    echo "install.sh: cannot write to $dir; nothing was installed" >&2
    exit 1
  fi
  rm -f "$probe"
done

cd "$here"
for file in bin/*; do
  copy "$file" "$bin_dir/${file#bin/}" 0755
done
copy uninstall.sh "$bin_dir/duskhollow-uninstall" 0755
for file in $(find share/icons -type f | sort); do
  copy "$file" "$data_dir/${file#share/}" 0644
done
for file in share/applications/*.desktop; do
  target=$data_dir/${file#share/}
  mkdir -p "$(dirname "$target")"
  tmp=$(temporary_in "$(dirname "$target")")
  while IFS= read -r line; do
    case $line in
      Exec=*) exec_line "$bin_dir/duskhollow" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$file" >"$tmp"
  chmod 0644 "$tmp"
  mv -fT "$tmp" "$target"
done

# Menus and icon themes notice new files by themselves on most desktops; refresh their caches
# where the tools exist.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data_dir/applications" 2>/dev/null || true
fi
touch "$data_dir/icons/hicolor"
if [ -f "$data_dir/icons/hicolor/index.theme" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -f "$data_dir/icons/hicolor" 2>/dev/null || true
fi

echo "Duskhollow is installed: $bin_dir/duskhollow (and in your applications menu)."
case ":${PATH:-}:" in
  *":$bin_dir:"*) ;;
  *) echo "Note: $bin_dir is not on your PATH; the menu entry works regardless." ;;
esac
echo "To remove it: $bin_dir/duskhollow-uninstall"
