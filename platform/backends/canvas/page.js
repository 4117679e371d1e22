// The page's side of the program: its Windows directory kept in the browser's storage file by
// file; one tab at a time owns the race while the others race beside it as guests; the saver
// ends in order when the page is hidden or closed and starts again when it is shown.
"use strict";

const fendashPage = (function () {
  const DIRECTORY = '/fendash';
  const LOCK_FILE = DIRECTORY + '/fendash.lock';  // the program's lock; the page answers for it
  const LOCK_NAME = 'fendash-race';  // the Web Locks name of the owner, across the page's tabs
  const LEASE = 'fendash-owner';     // localStorage: the owner where Web Locks are missing
  const LEASE_MS = 5000, RENEW_MS = 1000;
  const JOURNAL = 'fendash-file:';   // localStorage: a file not yet known to be in IndexedDB
  const tab = Math.random().toString(36).slice(2) + Date.now().toString(36);

  function storedLocally(key, value) {
    try {
      if (value === undefined) return localStorage.getItem(key);
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
      return true;
    } catch (e) {
      return null;  // no localStorage here (blocked, or full)
    }
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(text);
  }
  function fromBase64(text) {
    return Uint8Array.from(atob(text), function (c) { return c.charCodeAt(0); });
  }
  function done(request) {
    return new Promise(function (resolve, reject) {
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }

  // ---- Storage: each file is a record {data, version, tab} of its own in IndexedDB. A copy is
  // written only over an older version, so no tab undoes another's file; each write goes to
  // localStorage first, synchronously, so that a tab closed before IndexedDB finishes loses
  // nothing: the next start takes the newer of the two.
  const storage = {
    database: null,     // the open IndexedDB database, or null where there is none
    opening: null,
    versions: {},       // name -> the version this tab's copy is of
    pending: new Set(), // writes not yet settled

    open: function () {
      if (this.opening) return this.opening;
      const self = this;
      this.opening = new Promise(function (resolve) {
        let request;
        try {
          request = indexedDB.open('fendash', 1);
        } catch (e) {
          resolve(null);
          return;
        }
        let created = false;
        request.onupgradeneeded = function () {
          created = true;
          request.result.createObjectStore('files');
        };
        request.onsuccess = function () {
          self.database = request.result;
          resolve(created ? self.importEarlier().then(function () { return self.database; })
                          : self.database);
        };
        request.onerror = function () {
          console.warn('fendash: no IndexedDB here; the files are kept in localStorage',
                       request.error);
          resolve(null);
        };
      });
      return this.opening;
    },

    // The page's earlier versions kept the whole folder in emscripten's IDBFS database: its
    // files come over once, into the new store.
    importEarlier: function () {
      const self = this;
      return new Promise(function (resolve) {
        let request;
        try {
          request = indexedDB.open(DIRECTORY);
        } catch (e) {
          resolve();
          return;
        }
        request.onupgradeneeded = function () { request.transaction.abort(); };  // none there
        request.onerror = function () { resolve(); };
        request.onsuccess = function () {
          const earlier = request.result;
          if (!earlier.objectStoreNames.contains('FILE_DATA')) {
            earlier.close();
            resolve();
            return;
          }
          const entries = earlier.transaction('FILE_DATA').objectStore('FILE_DATA');
          Promise.all([done(entries.getAllKeys()), done(entries.getAll())]).then(function (got) {
            earlier.close();
            const files = self.database.transaction('files', 'readwrite');
            got[0].forEach(function (key, i) {
              const name = String(key).slice(DIRECTORY.length + 1);
              const contents = got[1][i] && got[1][i].contents;
              if (String(key).startsWith(DIRECTORY + '/') && name.indexOf('/') < 0 &&
                  name !== 'fendash.lock' && contents)
                files.objectStore('files').put(
                    {data: new Uint8Array(contents), version: 1, tab: tab}, name);
            });
            files.oncomplete = files.onerror = files.onabort = function () { resolve(); };
          }, function () { earlier.close(); resolve(); });
        };
      });
    },

    // Every stored file: name -> {data, version}.
    read: function () {
      const self = this;
      return this.open().then(function (database) {
        if (!database) return {};
        const files = database.transaction('files').objectStore('files');
        return Promise.all([done(files.getAllKeys()), done(files.getAll())]).then(function (got) {
          const result = {};
          got[0].forEach(function (name, i) { result[name] = got[1][i]; });
          return result;
        });
      }).catch(function (error) {
        console.warn('fendash: the stored files could not be read', error);
        return {};
      }).then(function (files) {
        // Writes that a closed tab left in localStorage: the newer copy counts, and goes on
        // to IndexedDB.
        const journal = [];
        try {
          for (let i = 0; i < localStorage.length; ++i)
            if (localStorage.key(i).startsWith(JOURNAL)) journal.push(localStorage.key(i));
        } catch (e) {}
        const promoted = [];
        journal.forEach(function (key) {
          const name = key.slice(JOURNAL.length);
          let entry = null;
          try {
            entry = JSON.parse(storedLocally(key));
            entry.data = fromBase64(entry.data);
          } catch (e) {
            entry = null;
          }
          if (entry && (!files[name] || entry.version > files[name].version)) {
            files[name] = entry;
            if (self.database) promoted.push(self.put(name, entry));
          } else if (self.database) {
            storedLocally(key, null);
          }
        });
        self.versions = {};
        for (const name in files) self.versions[name] = files[name].version;
        return Promise.all(promoted).then(function () { return files; });
      });
    },

    // Writes record under name unless a copy at least as new is there; gives the stored record.
    put: function (name, record) {
      const self = this;
      return new Promise(function (resolve, reject) {
        const transaction = self.database.transaction('files', 'readwrite');
        const files = transaction.objectStore('files');
        let kept = record;
        const get = files.get(name);
        get.onsuccess = function () {
          if (get.result && get.result.version >= record.version) kept = get.result;
          else files.put(record, name);
        };
        transaction.oncomplete = function () {
          const journal = JSON.parse(storedLocally(JOURNAL + name) || 'null');
          if (self.database && journal && journal.version <= kept.version)
            storedLocally(JOURNAL + name, null);
          resolve(kept);
        };
        transaction.onerror = transaction.onabort = function () { reject(transaction.error); };
      });
    },

    // A file the program replaced: onStored(record) once it is kept, or onLost(name, record)
    // with the newer copy that another tab stored meanwhile, which is kept instead.
    store: function (name, data, onStored, onLost) {
      const self = this;
      const record = {data: data, version: (this.versions[name] || 0) + 1, tab: tab};
      this.versions[name] = record.version;
      storedLocally(JOURNAL + name,
                    JSON.stringify({data: toBase64(data), version: record.version, tab: tab}));
      if (!this.database) {
        onStored(record);  // localStorage is all there is
        return;
      }
      const write = this.put(name, record).then(function (kept) {
        if (kept.tab === tab && kept.version === record.version) {
          onStored(kept);
        } else {
          console.warn('fendash: ' + name + ' was changed in another tab; that copy is kept');
          onLost(name, kept);
        }
      }, function (error) {
        console.warn('fendash: ' + name + ' could not be stored in IndexedDB', error);
      });
      this.pending.add(write);
      write.then(function () { self.pending.delete(write); });
    },

    settled: function () { return Promise.all(Array.from(this.pending)); },
  };

  // ---- The owner of the race across tabs: a Web Lock held while this tab's saver races,
  // or, where Web Locks are missing (a page not served from a secure origin), a lease in
  // localStorage that the owner renews.
  const lease = {
    read: function () {
      try {
        return JSON.parse(storedLocally(LEASE));
      } catch (e) {
        return null;
      }
    },
    take: function () {
      const held = this.read();
      if (held && held.tab !== tab && held.until > Date.now()) return null;
      const mark = function () {
        storedLocally(LEASE, JSON.stringify({tab: tab, until: Date.now() + LEASE_MS}));
      };
      mark();
      const now = this.read();
      if (now && now.tab !== tab) return null;  // another tab took it at the same moment
      const timer = setInterval(mark, RENEW_MS);
      const self = this;
      return {release: function () {
        clearInterval(timer);
        const last = self.read();
        if (last && last.tab === tab) storedLocally(LEASE, null);
      }};
    },
    wait: function (signal) {
      const self = this;
      return new Promise(function (resolve, reject) {
        const again = function () {
          const held = self.take();
          if (held) { stop(); resolve(held); }
        };
        const timer = setInterval(again, RENEW_MS);
        const stop = function () {
          clearInterval(timer);
          window.removeEventListener('storage', again);
        };
        window.addEventListener('storage', again);
        signal.addEventListener('abort', function () {
          stop();
          reject(signal.reason);
        });
      });
    },
  };

  // A holding {release()} of the race, or null when another tab holds it.
  function tryOwn() {
    if (!navigator.locks) return Promise.resolve(lease.take());
    return new Promise(function (resolve) {
      navigator.locks.request(LOCK_NAME, {ifAvailable: true}, function (lock) {
        if (!lock) {
          resolve(null);
          return undefined;
        }
        return new Promise(function (release) { resolve({release: release}); });
      }).catch(function (error) {
        console.warn('fendash: the race cannot be shared between tabs here', error);
        resolve({release: function () {}});
      });
    });
  }

  // A holding once the owner lets go; rejected when signal aborts first.
  function awaitOwnership(signal) {
    if (!navigator.locks) return lease.wait(signal);
    return new Promise(function (resolve, reject) {
      navigator.locks.request(LOCK_NAME, {signal: signal}, function () {
        return new Promise(function (release) { resolve({release: release}); });
      }).catch(reject);
    });
  }

  // ---- Runs of the program: each a fresh instance (a copy), its folder read from storage
  // first.
  const body = document.body;
  const ui = {};         // what the page shows, given by start()
  let current = null;    // the copy whose program was made and has not been let go
  let preparing = 0;     // the number of the run being prepared, 0 when none
  let runs = 0;
  let holding = null;    // this tab's hold on the race
  let resumeOnShow = false;
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('fendash') : null;

  function visible() { return document.visibilityState !== 'hidden'; }

  function release() {
    if (holding) {
      holding.release();
      holding = null;
    }
  }

  function quit(copy) {
    const canvas = copy.module.fendashCanvas;
    if (canvas && canvas.quit) canvas.quit();
    else copy.module.quitWhenOpen = true;
  }

  function run(commandLine) {
    const number = ++runs;
    preparing = number;
    resumeOnShow = false;
    ui.panel.hidden = true;
    body.dataset.state = 'loading';
    const saver = commandLine === '/s';
    if (saver && !visible()) {
      // A tab opened behind others races once it is looked at.
      preparing = 0;
      resumeOnShow = true;
      body.dataset.state = 'paused';
      return;
    }
    (saver && !holding ? tryOwn() : Promise.resolve(null)).then(function (held) {
      if (preparing !== number) {
        if (held) held.release();  // the page went meanwhile
        return undefined;
      }
      if (held) holding = held;
      return storage.read().then(function (files) {
        if (preparing !== number) {
          if (saver) release();
          return;
        }
        preparing = 0;
        begin(commandLine, saver, saver && !holding, files);
      });
    });
  }

  function begin(commandLine, saver, guest, files) {
    const copy = {saver: saver, guest: guest, ended: false, after: 'panel', waiting: null};
    const module = {
      arguments: ['--windir', DIRECTORY, commandLine],
      preRun: [function () {
        module.FS.mkdir(DIRECTORY);
        for (const name in files) module.FS.writeFile(DIRECTORY + '/' + name, files[name].data);
        body.dataset.state = 'running';
      }],
      // A guest's program finds its lock held by the owner's tab, and runs as a guest.
      lockHeldElsewhere: function (path) { return path === LOCK_FILE && copy.guest; },
      onFileSaved: function (path) {
        const name = path.slice(DIRECTORY.length + 1);
        if (!path.startsWith(DIRECTORY + '/') || name.indexOf('/') >= 0) return;
        storage.store(name, module.FS.readFile(path), function (record) {
          body.dataset.saves = String(Number(body.dataset.saves) + 1);
          if (channel) channel.postMessage({name: name, record: record});
        }, adopt);
      },
      onProgramEnded: function () { finish(copy); },
      onAbort: function (what) { failed('load', what); },
    };
    copy.module = module;
    current = copy;
    window.fendashModule = module;
    body.dataset.role = guest ? 'guest' : saver ? 'owner' : 'settings';
    if (guest) {
      // When the owner lets go, this tab takes over, from the race the owner stored.
      copy.waiting = new AbortController();
      awaitOwnership(copy.waiting.signal).then(function (held) {
        if (current === copy && !copy.ended && visible()) {
          holding = held;
          copy.after = 'owner';
          quit(copy);
        } else {
          held.release();
        }
      }, function () {});
    }
    if (typeof createFendash !== 'function') {
      failed('load', 'fendash.js did not load');
      return;
    }
    createFendash(module).catch(function (error) { failed('load', error); });
  }

  // Another tab's copy of a file goes to the running program's folder, so that its next look
  // at the settings (the password check, the configure dialog) sees it.
  function adopt(name, record) {
    storage.versions[name] = record.version;
    if (!current || current.ended) return;
    try {
      current.module.FS.writeFile(DIRECTORY + '/' + name, record.data);
    } catch (e) {}
  }
  if (channel) {
    channel.onmessage = function (event) {
      const name = event.data.name, record = event.data.record;
      if (record.version > (storage.versions[name] || 0)) adopt(name, record);
    };
  }

  function finish(copy) {
    copy.ended = true;
    if (copy.waiting) copy.waiting.abort();
    body.dataset.state = copy.after === 'panel' ? 'ended' : 'paused';
    storage.settled().then(function () {
      if (current !== copy) return;
      current = null;
      if (copy.after === 'owner') {
        run('/s');
        return;
      }
      if (copy.saver) release();  // after the store, so that the next owner reads this race
      if (copy.after === 'resume') {
        if (visible()) run('/s');
        else resumeOnShow = true;
        return;
      }
      ui.panel.hidden = false;
      ui.focus();
    });
  }

  // The page is hidden or goes: the saver ends in order (its race stored) and starts again
  // when the page is shown. The configure dialog stays while the page is hidden.
  function pageHidden() {
    if (preparing) {
      preparing = 0;
      resumeOnShow = true;
      body.dataset.state = 'paused';
      release();
    }
    if (current && current.saver && !current.ended) {
      current.after = 'resume';
      quit(current);
    }
  }
  function pageShown() {
    if (resumeOnShow && !current && !preparing) run('/s');
  }
  document.addEventListener('visibilitychange', function () {
    if (visible()) pageShown();
    else pageHidden();
  });
  window.addEventListener('pagehide', function () {
    pageHidden();
    // The program has ended by now, its files in localStorage at least: the next owner may
    // start (a lease would otherwise hold until it runs out).
    release();
  });
  window.addEventListener('pageshow', function (event) { if (event.persisted) pageShown(); });

  // kind: 'wasm' (no WebAssembly in this browser) or 'load' (the program did not load or
  // stopped), with what the browser said.
  function failed(kind, detail) {
    if (detail) console.error('fendash: the program cannot run:', detail);
    if (body.dataset.state === 'failed') return;
    body.dataset.state = 'failed';
    ui.failed(kind);
  }

  return {
    // panel: shown when the program has ended; focus() puts the focus on it; failed(kind)
    // says that the program cannot run ('wasm': no WebAssembly here, 'load': it did not load
    // or stopped).
    start: function (panel, focus, onFailure) {
      ui.panel = panel;
      ui.focus = focus;
      ui.failed = onFailure;
      if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
        failed('wasm');
        return false;
      }
      run('/s');
      return true;
    },
    run: run,
  };
})();
