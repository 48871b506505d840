// The page around the game: the loading bar, the WebGL 2 check, the first tap (full screen,
// motion permission, sound), the steering zones where there is no tilt, and notices.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = document.getElementById('fill');
  const message = document.getElementById('message');
  const notice = document.getElementById('notice');

  function showMessage(text) {
    loading.style.display = 'none';
    message.textContent = text;
    message.style.display = 'block';
  }
  let noticeTimer = 0;
  function showNotice(text, seconds) {
    notice.textContent = text;
    notice.style.display = 'block';
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.style.display = 'none'; }, (seconds || 5) * 1000);
  }

  const probe = document.createElement('canvas');
  if (!probe.getContext('webgl2')) {
    showMessage('Nitro Lanes needs WebGL 2, which this browser does not offer (or has switched off). ' +
                'Try an up-to-date Chrome, Firefox or Safari.');
    return;
  }

  // ---- tilt, or the steering zones ----------------------------------------------------------
  let tiltSeen = false;
  window.addEventListener('deviceorientation', (e) => {
    if (e.beta !== null && e.gamma !== null) tiltSeen = true;
  });
  function steer(dir) { if (Module._nitro_web_steer) Module._nitro_web_steer(dir); }
  function offerZones() {
    if (tiltSeen) return;
    for (const [id, dir] of [['zone-left', -1], ['zone-right', 1]]) {
      const z = document.getElementById(id);
      z.style.display = 'flex';
      const down = (e) => { e.preventDefault(); z.classList.add('pressed'); steer(dir); };
      const up = (e) => { e.preventDefault(); z.classList.remove('pressed'); steer(0); };
      z.addEventListener('pointerdown', down);
      z.addEventListener('pointerup', up);
      z.addEventListener('pointercancel', up);
      z.addEventListener('pointerleave', up);
    }
    showNotice('No tilt sensor here: hold the left or right edge of the screen to steer.', 6);
  }

  // ---- the first tap ------------------------------------------------------------------------
  function firstTap() {
    window.removeEventListener('pointerdown', firstTap, true);
    const root = document.documentElement;
    if (root.requestFullscreen && !document.fullscreenElement) {
      root.requestFullscreen({ navigationUI: 'hide' }).then(() => {
        if (screen.orientation && screen.orientation.lock) screen.orientation.lock('portrait').catch(() => {});
      }).catch(() => {});
    }
    const ask = window.DeviceOrientationEvent && DeviceOrientationEvent.requestPermission;
    if (typeof ask === 'function') {
      DeviceOrientationEvent.requestPermission().then((answer) => {
        if (answer !== 'granted') offerZones();
        else setTimeout(offerZones, 1500);
      }).catch(offerZones);
    } else {
      setTimeout(offerZones, 1500);
    }
    Module.nitroResumeAudio();
  }
  window.addEventListener('pointerdown', firstTap, true);

  // ---- the module ---------------------------------------------------------------------------
  // Test runs: ?seed=N fixes the random source, ?trace writes the event trace to /trace.jsonl.
  const args = [];
  const query = new URLSearchParams(location.search);
  if (/^[0-9]{1,18}$/.test(query.get('seed') || '')) args.push('--seed', query.get('seed'));
  if (query.has('trace')) args.push('--trace', '/trace.jsonl');
  window.Module = {
    canvas: canvas,
    arguments: args,
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    showNotice: showNotice,
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m) fill.style.width = Math.min(100, 100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%';
      if (!text) loading.style.display = 'none';
    },
    onRuntimeInitialized: () => { loading.style.display = 'none'; canvas.focus(); },
    onAbort: () => showMessage('Nitro Lanes stopped because of an error. Reload the page to play again.'),
  };
  const script = document.createElement('script');
  script.src = 'nitro-lanes.js';
  script.async = true;
  script.onerror = () => showMessage('Nitro Lanes could not be loaded. Check the connection and reload.');
  document.body.appendChild(script);
})();
