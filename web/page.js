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
  const notices = [];  // every notice shown, in order (the tests read them)
  function showNotice(text, seconds) {
    notices.push(text);
    notice.textContent = text;
    notice.style.display = 'block';
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.style.display = 'none'; }, (seconds || 5) * 1000);
  }

  // A browser without WebGL 2 is told at once; one that has it but cannot give a context (a
  // blocked graphics driver) is told once the game has tried (see postRun below). Trying a
  // context of its own here would cost the start as long again.
  const noWebGL = 'Nitro Lanes needs WebGL 2, which this browser does not offer (or has switched off). ' +
                  'Try an up-to-date Chrome, Firefox or Safari.';
  if (typeof WebGL2RenderingContext === 'undefined' || typeof WebAssembly !== 'object') {
    showMessage(noWebGL);
    return;
  }

  // The game's code is fetched and compiled while the page's other files load: the compile is
  // the longest step of the start.
  const fetchCode = () => fetch('nitro-lanes.wasm', { credentials: 'same-origin' });
  let compiled = (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetchCode()) : Promise.reject())
    .catch(() => fetchCode().then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)));  // served with another type

  // ---- tilt, or the steering zones ----------------------------------------------------------
  let tiltSeen = false;
  window.addEventListener('deviceorientation', (e) => {
    if (e.beta !== null && e.gamma !== null) tiltSeen = true;
  });
  function steer(dir) { if (Module._nitro_web_steer) Module._nitro_web_steer(dir); }
  // The zones are offered once no tilt has come after the first tap, and shown only in a race
  // (in the menus they would cover buttons and look like the garage's arrows).
  let zonesOffered = false, zonesTold = false, inRace = false;
  const zones = [['zone-left', -1], ['zone-right', 1]].map(([id, dir]) => {
    const z = document.getElementById(id);
    const down = (e) => { e.preventDefault(); z.classList.add('pressed'); steer(dir); };
    const up = (e) => { e.preventDefault(); z.classList.remove('pressed'); steer(0); };
    z.addEventListener('pointerdown', down);
    z.addEventListener('pointerup', up);
    z.addEventListener('pointercancel', up);
    z.addEventListener('pointerleave', up);
    return z;
  });
  function showZones() {
    const on = zonesOffered && inRace;
    for (const z of zones) {
      z.style.display = on ? 'flex' : 'none';
      if (!on) z.classList.remove('pressed');
    }
    if (!on) steer(0);
    if (on && !zonesTold) {
      zonesTold = true;
      showNotice('No tilt sensor here: hold the left or right edge of the screen to steer.', 6);
    }
  }
  function offerZones() {
    if (tiltSeen) return;
    zonesOffered = true;
    showZones();
  }
  function sceneShown(name) {
    inRace = name === 'Game';
    showZones();
  }

  // ---- the first tap ------------------------------------------------------------------------
  // Browsers count a touch as the player's own only once the finger is lifted (a mouse button
  // already when pressed): full screen, the motion permission and the sound wait for that.
  function firstTap() {
    window.removeEventListener('pointerup', firstTap, true);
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
  }
  window.addEventListener('pointerup', firstTap, true);
  // The sound starts with the first tap or key, and again after the browser suspended it.
  const wakeAudio = () => { if (Module.nitroResumeAudio) Module.nitroResumeAudio(); };
  for (const kind of ['pointerup', 'touchend', 'click', 'keydown']) window.addEventListener(kind, wakeAudio, true);

  // ---- the module ---------------------------------------------------------------------------
  // Test and measuring runs: ?seed=N fixes the random source, ?trace writes the event trace to
  // /trace.jsonl, ?scene=NAME starts in that scene, ?autopilot lets the game's own driver play.
  const args = [];
  const query = new URLSearchParams(location.search);
  if (/^[0-9]{1,18}$/.test(query.get('seed') || '')) args.push('--seed', query.get('seed'));
  if (query.has('trace')) args.push('--trace', '/trace.jsonl');
  if (/^[A-Za-z]{1,32}$/.test(query.get('scene') || '')) args.push('--scene', query.get('scene'));
  if (query.has('autopilot')) args.push('--autopilot');
  window.Module = {
    canvas: canvas,
    arguments: args,
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    showNotice: showNotice,
    onScene: sceneShown,
    notices: notices,
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m) fill.style.width = Math.min(100, 100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%';
      if (!text) loading.style.display = 'none';
    },
    // The first drawn frame: when it was finished, and when the browser next began a frame
    // (by then the drawn one is on the screen).
    onFirstFrame: () => {
      Module.firstFrameDrawnMs = performance.now();
      requestAnimationFrame(() => { Module.firstFrameShownMs = performance.now(); });
    },
    instantiateWasm: (imports, done) => {
      compiled.then((m) => WebAssembly.instantiate(m, imports).then((instance) => done(instance, m)))
        .catch(() => showMessage('Nitro Lanes could not be loaded. Check the connection and reload.'));
      compiled = null;
      return {};
    },
    onRuntimeInitialized: () => { loading.style.display = 'none'; canvas.focus(); },
    postRun: [() => { if (!Module.ctx) showMessage(noWebGL); }],
    onAbort: () => showMessage('Nitro Lanes stopped because of an error. Reload the page to play again.'),
  };
  const script = document.createElement('script');
  script.src = 'nitro-lanes.js';
  script.async = true;
  script.onerror = () => showMessage('Nitro Lanes could not be loaded. Check the connection and reload.');
  document.body.appendChild(script);
})();
