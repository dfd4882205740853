// The launcher's update feed and its file under /downloads/, as the launcher-update switch says.
import { sendUpdateFile } from '../launcher_update.mjs';
import { send } from '../http.mjs';

/** Answers a request for the feed or the update file; false when the path is neither. */
export async function downloads(realm, res, pathname) {
  const { launcherUpdate, switches: state } = realm;
  if (pathname === '/downloads/latest.json') {
    if (state['launcher-update'] === 'off' || !launcherUpdate) send(res, 204);
    else send(res, 200, launcherUpdate.feed(realm.origin));
    return true;
  }
  if (launcherUpdate && pathname === `/downloads/${launcherUpdate.name}` && state['launcher-update'] !== 'off') {
    await sendUpdateFile(res, launcherUpdate.fileFor(state['launcher-update'] === 'tampered'), {
      slow: state['launcher-update'] === 'slow',
    });
    return true;
  }
  return false;
}
