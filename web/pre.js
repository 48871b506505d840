// Runs inside the game's module before main(): the saved data in the browser's persistent
// storage (IndexedDB), the assets folder, and the sound's start on the first tap.
var NITRO_DATA_DIR = '/data';
Module['arguments'] = (Module['arguments'] || []).concat(['--data-dir', NITRO_DATA_DIR]);
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  ENV['NITRO_ASSETS'] = '/assets';
  // The renderer draws with WebGL 2 alone: asking the browser for each of its extensions
  // (one round trip to the GPU process each) would only lengthen the start.
  if (typeof EGL !== 'undefined' && EGL.contextAttributes) EGL.contextAttributes.enableExtensionsByDefault = false;
  FS.mkdir(NITRO_DATA_DIR);
  var storage = { ok: true, owner: true, busy: false, again: false };
  Module['nitroStorage'] = storage;
  function say(text) { if (Module['showNotice']) Module['showNotice'](text, 7); else err(text); }

  // One tab at a time writes the saved data back; a second tab plays on what was saved
  // without writing, so two tabs never overwrite each other's progress.
  addRunDependency('nitro-storage-lock');
  var locked = function (held) {
    storage.owner = held;
    if (!held) say('Nitro Lanes is open in another tab: progress made in this tab is not saved.');
    removeRunDependency('nitro-storage-lock');
  };
  if (typeof navigator !== 'undefined' && navigator.locks && navigator.locks.request) {
    navigator.locks.request('nitro-lanes-saved-data', { ifAvailable: true }, function (lock) {
      locked(!!lock);
      if (lock) return new Promise(function () {});  // held for the life of the page
    }).catch(function () { locked(true); });
  } else {
    locked(true);
  }

  // Without IndexedDB (some private windows; a page whose storage is blocked, where merely
  // asking for it throws) the folder stays in memory: the storage library would stop the game.
  var hasIndexedDB = false;
  try { hasIndexedDB = typeof indexedDB !== 'undefined' && !!indexedDB; } catch (e) {}
  try {
    if (hasIndexedDB) FS.mount(IDBFS, {}, NITRO_DATA_DIR);
    else storage.ok = false;
  } catch (e) {
    storage.ok = false;
  }
  addRunDependency('nitro-storage-load');
  var loaded = function (error) {
    if (error || !storage.ok) {
      storage.ok = false;
      say('This browser keeps no data for this page (private browsing?): progress lasts until the page is closed.');
    }
    removeRunDependency('nitro-storage-load');
  };
  if (storage.ok) {
    try { FS.syncfs(true, loaded); } catch (e) { loaded(e); }
  } else {
    loaded(null);
  }

  // Called by the game after every save: the files go back to IndexedDB, one write at a time.
  Module['nitroPersist'] = function () {
    if (!storage.ok || !storage.owner) return;
    if (storage.busy) { storage.again = true; return; }
    storage.busy = true;
    FS.syncfs(false, function (error) {
      storage.busy = false;
      if (error) {
        storage.ok = false;
        say('Progress could not be written to this browser\'s storage: it lasts until the page is closed.');
        return;
      }
      if (Module['onNitroPersisted']) Module['onNitroPersisted']();
      if (storage.again) { storage.again = false; Module['nitroPersist'](); }
    });
  };
}]);

// Browsers start sound only after the player touched the page.
Module['nitroResumeAudio'] = function () {
  try {
    if (typeof AL !== 'undefined' && AL.contexts) {
      for (var id in AL.contexts) {
        var c = AL.contexts[id];
        if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
      }
    }
  } catch (e) {}
};
