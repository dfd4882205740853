// Until the real interface lands: window buttons, the drag region and the version line.
const host = window.__LAUNCHER_HOST__;
if (host) {
  document.getElementById('minimize').onclick = () => host.invoke('shell:window.minimize');
  document.getElementById('close').onclick = () => host.invoke('shell:window.close');
  document.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target instanceof Element && e.target.hasAttribute('data-drag-region')) {
      host.invoke('shell:window.startDragging');
    }
  });
  host.invoke('shell:app.version').then((v) => {
    document.getElementById('version').textContent = 'Launcher ' + v;
  });
}
