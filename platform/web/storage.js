// The program's folder in the browser's storage. Every file the program
// writes in its folder (the game's score.bin, a developer's saves) is kept in
// IndexedDB as soon as it is closed, renamed or deleted, and put back into
// the folder before the program starts on the next visit. The resources that
// the page's data package puts under the folder (Res/, examples/) and the
// screenshots, which the page hands over as downloads, are not kept.
//
// Runs before the program on the page's thread only: the file system lives
// there, and the threads' file calls are carried out on it. (The
// single-threaded program has no other thread, nor the name that tells one.)
if (typeof ENVIRONMENT_IS_PTHREAD === 'undefined' || !ENVIRONMENT_IS_PTHREAD) {
  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    var FOLDER = '/wumblez/';
    var NOT_KEPT = /^(Res|examples|screenshots)(\/|$)/;
    var DATABASE = 'wumblez', STORE = 'saves';
    // One program's saves never meet another's.
    var program = (Module['thisProgram'] || 'program').replace(/^.*\//, '');
    var report = Module['reportStorageProblem'] || function (text) { err(text); };

    function relative(path) {
      if (typeof path !== 'string' || path.indexOf(FOLDER) !== 0) return null;
      var rest = path.substring(FOLDER.length);
      return rest && !NOT_KEPT.test(rest) ? rest : null;
    }
    function keyOf(rest) { return program + '/' + rest; }

    var opened = new Promise(function (resolve, reject) {
      if (typeof indexedDB === 'undefined') return reject(new Error('this browser has no IndexedDB'));
      var request = indexedDB.open(DATABASE, 1);
      request.onupgradeneeded = function () { request.result.createObjectStore(STORE); };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });

    // Back into the folder before the program starts.
    addRunDependency('wumblez-saves');
    opened.then(function (db) {
      return new Promise(function (resolve, reject) {
        var range = IDBKeyRange.bound(program + '/', program + '/\uffff');
        var cursor = db.transaction(STORE).objectStore(STORE).openCursor(range);
        cursor.onsuccess = function () {
          var c = cursor.result;
          if (!c) return resolve();
          var path = FOLDER + c.key.substring(program.length + 1);
          try {
            FS.mkdirTree(PATH.dirname(path));
            FS.writeFile(path, new Uint8Array(c.value));
          } catch (e) {
            report('cannot restore the saved file ' + path + ': ' + e);
          }
          c.continue();
        };
        cursor.onerror = function () { reject(cursor.error); };
      });
    }).catch(function (e) {
      report('saved files cannot be read from the browser\'s storage (' + e + '); ' +
             'this visit\'s saves will not be kept');
    }).then(function () { removeRunDependency('wumblez-saves'); });

    // Paths changed since the last write to the store: kept when the file is
    // there, forgotten when it is not.
    var dirty = new Set();
    var flushing = false;
    function flush() {
      flushing = false;
      var paths = Array.from(dirty);
      dirty.clear();
      opened.then(function (db) {
        var tx = db.transaction(STORE, 'readwrite');
        var store = tx.objectStore(STORE);
        paths.forEach(function (path) {
          var rest = relative(path);
          var node = FS.analyzePath(path);
          if (node.exists && FS.isFile(node.object.mode)) {
            store.put(FS.readFile(path).slice().buffer, keyOf(rest));
          } else {
            store.delete(keyOf(rest));
          }
        });
        tx.onerror = function () {
          report('cannot keep ' + paths.join(', ') + ' in the browser\'s storage: ' + tx.error);
        };
        tx.oncomplete = function () {
          if (Module['onSavesKept']) Module['onSavesKept'](paths);
        };
      }).catch(function () {});  // reported once, when the store would not open
    }
    function changed(path) {
      path = PATH_FS.resolve(path);  // a rename or unlink may give it relative to the working folder
      if (relative(path) === null) return;
      dirty.add(path);
      if (!flushing) {
        flushing = true;
        setTimeout(flush, 0);
      }
    }

    var close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = function (stream) {
      var path = stream.path, writing = (stream.flags & 3) !== 0;
      var result = close.apply(FS, arguments);
      if (writing) {
        changed(path);
        if (Module['onFileWritten']) Module['onFileWritten'](path);
      }
      return result;
    };
    FS.rename = function (from, to) {
      var result = rename.apply(FS, arguments);
      changed(from);
      changed(to);
      return result;
    };
    FS.unlink = function (path) {
      var result = unlink.apply(FS, arguments);
      changed(path);
      return result;
    };
  });
}
