// A game the reader opens in the page (a folder, or a zip of one) as a
// file system the engine reads: the names and sizes are there at once,
// and each read fetches its bytes from the reader's file when the engine
// asks (platform/files/browser_files.cpp waits for them). Nothing is
// copied whole into memory, except an entry the zip compresses, which is
// inflated when first read and kept while the engine holds it open or it
// is among the last read.
//
// Each opening gives { name, tree, unnamed }: `unnamed` lists the files
// whose names could not be read (shown as well as they can be), which the
// game can never find.
'use strict';

window.tategakiGameFiles = (function () {
  const _ = tategakiMessages._;
  const S_IFDIR = 0o040000, S_IFREG = 0o100000;
  const EIO = 29, EINVAL = 28, ENOENT = 44, EROFS = 69;
  // Inflated entries no longer held open are kept up to this much.
  const inflatedBudget = 64 * 1024 * 1024;
  // The most a compressed entry may unpack to, and the most the entries
  // held open are kept to together: the engine's memory is at most 2 GB,
  // and the entries are unpacked beside it.
  const largestInflated = 1024 * 1024 * 1024;
  // Deflate gives at most 1032 bytes for each byte it reads: an entry
  // stating more than that of its compressed size is not a real one.
  const deflateMostRatio = 1032;
  // An entry this large shows its unpacking on the page (a phone takes
  // seconds over tens of MB).
  const unpackingShownFrom = 4 * 1024 * 1024;

  // A folder: its subfolders and files by name; a file is a source with
  // `name` (for messages), `size` and `read(offset, size)`.
  function newTree() {
    return { dirs: new Map(), files: new Map() };
  }

  function newGame(name) {
    return { name: name, tree: newTree(), unnamed: [] };
  }

  // Puts `source` at `path` (components split by /); a path that climbs
  // out or names nothing is left out. A name that could not be read (a
  // zip's in no encoding it could be in, a browser's with U+FFFD in place
  // of the Shift-JIS bytes of a folder on Linux) is left out and listed:
  // the game could never ask for it, and two such names would take each
  // other's place.
  function addFile(game, path, source) {
    if (path.includes('\uFFFD')) {
      game.unnamed.push(path);
      return;
    }
    const parts = path.split('/').filter((part) => part !== '' && part !== '.');
    if (parts.length === 0 || parts.includes('..')) return;
    let folder = game.tree;
    for (const part of parts.slice(0, -1)) {
      if (!folder.dirs.has(part)) folder.dirs.set(part, newTree());
      folder = folder.dirs.get(part);
    }
    folder.files.set(parts[parts.length - 1], source);
  }

  function blobSource(name, blob) {
    return {
      name: name,
      size: blob.size,
      read: async (offset, size) => new Uint8Array(await blob.slice(offset, offset + size).arrayBuffer()),
    };
  }

  // <input type=file webkitdirectory>: each file's path starts with the
  // folder's own name (gameFolder goes into it).
  function fromFileList(files) {
    let name = '';
    for (const file of files) name = name || (file.webkitRelativePath || file.name).split('/')[0];
    const game = newGame(name);
    for (const file of files) {
      const path = file.webkitRelativePath || file.name;
      addFile(game, path, blobSource(path, file));
    }
    return game;
  }

  // A name the browser lists but could not read (Chromium gives an empty
  // name, or U+FFFD in place of what was not UTF-8): the file behind it
  // cannot be handed over, and asking for it would stop the whole
  // folder's opening.
  const unreadableName = (name) => name === '' || name.includes('\uFFFD');

  // Walks a folder the browser lists (below): `children(folder)` gives its
  // entries, each with `name`, `folder` (a subfolder, or a file) and
  // `file()`.
  async function walkFolder(game, top, children) {
    async function walk(folder, prefix) {
      for (const child of await children(folder)) {
        if (unreadableName(child.name)) {
          game.unnamed.push(top.name + '/' + prefix + '\uFFFD' + (child.folder ? '/' : ''));
        } else if (child.folder) {
          await walk(child.folder, prefix + child.name + '/');
        } else {
          addFile(game, prefix + child.name, blobSource(top.name + '/' + prefix + child.name, await child.file()));
        }
      }
    }
    await walk(top, '');
    return game;
  }

  // A folder from the file system access API (showDirectoryPicker, or a
  // handle kept from an earlier visit).
  function fromDirectoryHandle(handle) {
    return walkFolder(newGame(handle.name), handle, async (folder) => {
      const children = [];
      for await (const entry of folder.values()) {
        children.push({ name: entry.name, folder: entry.kind === 'directory' ? entry : null,
                        file: () => entry.getFile() });
      }
      return children;
    });
  }

  // A folder dropped on the page (webkitGetAsEntry).
  function fromDroppedFolder(entry) {
    const batchOf = (reader) => new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    return walkFolder(newGame(entry.name), entry, async (folder) => {
      const children = [];
      const reader = folder.createReader();
      for (let batch = await batchOf(reader); batch.length > 0; batch = await batchOf(reader)) {
        for (const child of batch) {
          children.push({ name: child.name, folder: child.isDirectory ? child : null,
                          file: () => new Promise((resolve, reject) => child.file(resolve, reject)) });
        }
      }
      return children;
    });
  }

  const crcTable = new Int32Array(256).map((_unused, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c;
  });
  function crc32(bytes) {
    let crc = -1;
    for (const byte of bytes) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  }

  const utf8 = new TextDecoder('utf-8', { fatal: true });
  const cp932 = new TextDecoder('shift_jis', { fatal: true });
  function decoded(decoder, bytes) {
    try {
      return decoder.decode(bytes);
    } catch (error) {
      return null;
    }
  }

  // An entry's name, or null when it cannot be read. A name flagged
  // UTF-8 is UTF-8. Otherwise the Unicode path field (0x7075: a version,
  // the CRC-32 of the name it stands for, the name in UTF-8) is taken when
  // its CRC is the stored name's; a field whose CRC is not belongs to a
  // name since renamed, and is passed over. Then the name is UTF-8 when it
  // decodes as such (macOS and Linux write UTF-8 without the flag), else
  // Shift-JIS as a Japanese Windows writes it (code page 932). UTF-8 goes
  // first: a UTF-8 Japanese name is most often valid Shift-JIS too, while
  // a Shift-JIS name is seldom valid UTF-8.
  function zipEntryName(entry) {
    const raw = entry.rawFilename;
    if (entry.bitFlag && entry.bitFlag.languageEncodingFlag) return decoded(utf8, raw);
    const field = entry.extraField && entry.extraField.get(0x7075);
    if (field && field.data.length > 5 && field.data[0] === 1) {
      const stated = new DataView(field.data.buffer, field.data.byteOffset, field.data.byteLength).getUint32(1, true);
      const name = stated === crc32(raw) ? decoded(utf8, field.data.subarray(5)) : null;
      if (name !== null) return name;
    }
    const name = decoded(utf8, raw);
    return name !== null ? name : decoded(cp932, raw);
  }

  // A name that cannot be read, shown as well as it can be: read as
  // UTF-8 or as Shift-JIS, whichever loses fewer characters.
  function shownName(raw) {
    const lost = (text) => text.split('\uFFFD').length;
    const asUtf8 = new TextDecoder('utf-8').decode(raw), asCp932 = new TextDecoder('shift_jis').decode(raw);
    return lost(asUtf8) <= lost(asCp932) ? asUtf8 : asCp932;
  }

  // The page's line for a large entry being unpacked, with how far it is
  // (a progress bar to a screen reader, which would read out every step of
  // a live region).
  function showUnpacking(name, fraction) {
    const line = document.getElementById('unpacking');
    if (!line) return;
    if (fraction === null) {
      line.hidden = true;
      line.textContent = '';
      return;
    }
    const percent = Math.floor(fraction * 100);
    const text = _('Unpacking %s… %s', name.slice(name.lastIndexOf('/') + 1), percent + '%');
    if (line.textContent !== text) {
      line.textContent = text;
      line.setAttribute('aria-valuenow', String(percent));
      line.setAttribute('aria-valuetext', text);
    }
    line.hidden = false;
  }

  // Inflates `entry` into exactly the bytes it states. Inflating stops as
  // soon as it would give more (a crafted entry stating 1000 bytes and
  // unpacking to 48 MB is refused after the first chunk), and an entry
  // giving fewer is refused too: each would otherwise hand the engine a
  // file other than the one listed.
  function tooLargeToUnpack() {
    return new Error(_('compressed in the zip, it is too large to unpack in the browser\'s memory (store it uncompressed, or open the game\'s folder)'));
  }

  async function inflate(entry, name) {
    const stated = entry.uncompressedSize;
    if (stated > largestInflated) {
      throw tooLargeToUnpack();
    }
    if (stated > entry.compressedSize * deflateMostRatio + 1024) {
      throw new Error(_('its entry in the zip states %s bytes, more than its compressed bytes can unpack to', stated));
    }
    let bytes;
    try {
      bytes = new Uint8Array(stated);
    } catch (error) {
      throw tooLargeToUnpack();
    }
    const shown = stated >= unpackingShownFrom;
    let written = 0, overflowed = false, percentShown = 0;
    const writable = new WritableStream({
      write(chunk) {
        if (chunk.length > stated - written) {
          overflowed = true;
          throw new Error('more than stated');
        }
        bytes.set(chunk, written);
        written += chunk.length;
        if (shown && Math.floor(written * 100 / stated) !== percentShown) {
          percentShown = Math.floor(written * 100 / stated);
          showUnpacking(name, written / stated);
        }
      },
    });
    if (shown) showUnpacking(name, 0);
    try {
      await entry.getData(writable, { checkSignature: true });
    } catch (error) {
      if (overflowed) throw new Error(_('it unpacks to more than the %s bytes its entry in the zip states', stated));
      throw error;
    } finally {
      if (shown) showUnpacking(name, null);
    }
    if (written !== stated) {
      throw new Error(_('it unpacks to %s bytes, not the %s its entry in the zip states', written, stated));
    }
    return bytes;
  }

  // Entries the zip compresses are inflated whole when first read, and
  // kept by source, least recently read first. An entry the engine holds
  // open (a packed archive) is kept whatever the budget: dropping it would inflate it again on its next
  // read, and reads that go from one such entry to another would inflate
  // an entry at every read. The others are kept within the budget.
  const inflated = new Map();
  function keptBytes() {
    let total = 0;
    for (const kept of inflated.values()) total += kept.length;
    return total;
  }
  function trimInflated(newest) {
    let total = keptBytes();
    for (const [limit, evictable] of [[inflatedBudget, (source) => source.holders.size === 0],
                                      [largestInflated, () => true]]) {
      for (const [older, kept] of inflated) {
        if (total <= limit) break;
        if (older === newest || !evictable(older)) continue;
        inflated.delete(older);
        total -= kept.length;
      }
    }
  }

  function zipEntrySource(zipFile, entry, name) {
    let dataStart = -1;
    let inflating = null, refused = null;
    const source = {
      name: zipFile.name + ': ' + name,
      size: entry.uncompressedSize,
      // The file system's open streams on this file (see streamOps).
      holders: new Set(),
      released: () => trimInflated(null),
      read: async (offset, size) => {
        if (entry.compressionMethod === 0 && !entry.encrypted) {
          // Stored: read straight from the zip, past the entry's local
          // header, whose name and extra field may differ in length from
          // the central directory's.
          if (dataStart < 0) {
            const head = new DataView(await zipFile.slice(entry.offset, entry.offset + 30).arrayBuffer());
            if (head.byteLength < 30 || head.getUint32(0, true) !== 0x04034b50 ||
                entry.compressedSize !== entry.uncompressedSize) {
              throw new Error(_('its entry in the zip is damaged'));
            }
            dataStart = entry.offset + 30 + head.getUint16(26, true) + head.getUint16(28, true);
          }
          return new Uint8Array(await zipFile.slice(dataStart + offset, dataStart + offset + size).arrayBuffer());
        }
        // An entry refused once is refused again without inflating it anew.
        if (refused) throw refused;
        let bytes = inflated.get(source);
        if (!bytes) {
          // One inflation however many reads wait for it.
          if (!inflating) {
            inflating = inflate(entry, name).catch((error) => {
              refused = error;
              throw error;
            }).finally(() => { inflating = null; });
          }
          bytes = await inflating;
        }
        inflated.delete(source);
        inflated.set(source, bytes);
        trimInflated(source);
        return bytes.subarray(offset, offset + size);
      },
    };
    return source;
  }

  async function fromZip(zipFile) {
    let entries;
    try {
      zip.configure({ useWebWorkers: false });
      entries = await new zip.ZipReader(new zip.BlobReader(zipFile)).getEntries();
    } catch (error) {
      throw new Error(_('%s is not a zip archive that can be read (%s)', zipFile.name, error.message || error));
    }
    const game = newGame(zipFile.name.replace(/\.zip$/i, ''));
    for (const entry of entries) {
      if (entry.directory) continue;
      const name = zipEntryName(entry);
      if (name === null) {
        game.unnamed.push(shownName(entry.rawFilename));
      } else {
        addFile(game, name, zipEntrySource(zipFile, entry, name));
      }
    }
    return game;
  }

  // The game's own folder: the one given, or, when it holds no game data
  // but a single folder (as most zips of a game do), that folder.
  function gameFolder(tree) {
    const holdsGame = (folder) => [...folder.dirs.keys()].some((name) => name.toLowerCase() === 'data') ||
                                  [...folder.files.keys()].some((name) => name.toLowerCase() === 'data.dxa');
    const noise = (name) => name.startsWith('.') || name === '__MACOSX';
    for (let folder = tree;;) {
      const dirs = [...folder.dirs.keys()].filter((name) => !noise(name));
      const files = [...folder.files.keys()].filter((name) => !noise(name));
      if (holdsGame(folder) || dirs.length !== 1 || files.length !== 0) return folder;
      folder = folder.dirs.get(dirs[0]);
    }
  }

  function failWith(code) {
    throw new FS.ErrnoError(code);
  }

  const nodeOps = {
    getattr: (node) => ({
      dev: 1, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size: node.size,
      atime: new Date(node.timestamp), mtime: new Date(node.timestamp), ctime: new Date(node.timestamp),
      blksize: 4096, blocks: Math.ceil(node.size / 4096),
    }),
    setattr: () => failWith(EROFS),
    // Every node is made at mount and found by name before this is asked.
    lookup: () => failWith(ENOENT),
    mknod: () => failWith(EROFS),
    rename: () => failWith(EROFS),
    unlink: () => failWith(EROFS),
    rmdir: () => failWith(EROFS),
    symlink: () => failWith(EROFS),
    readlink: () => failWith(EINVAL),
    readdir: (node) => ['.', '..', ...Object.keys(node.contents)],
  };

  const streamOps = {
    // The engine reads these files through browser_files.cpp alone; a
    // plain read cannot wait for the browser.
    read: () => failWith(EIO),
    write: () => failWith(EROFS),
    // Which files the engine holds open, so that their inflated bytes are
    // kept while it does.
    open: (stream) => {
      const source = stream.node.browserFile;
      if (source && source.holders) source.holders.add(stream);
    },
    close: (stream) => {
      const source = stream.node.browserFile;
      if (source && source.holders && source.holders.delete(stream)) source.released();
    },
    llseek: (stream, offset, whence) => {
      let position = offset;
      if (whence === 1) position += stream.position;
      if (whence === 2) position += stream.node.size;
      if (position < 0) failWith(EINVAL);
      return position;
    },
  };

  function makeNode(parent, name, mode, size) {
    const node = FS.createNode(parent, name, mode, 0);
    node.mode = mode;
    node.node_ops = nodeOps;
    node.stream_ops = streamOps;
    node.timestamp = Date.now();
    node.size = size;
    node.contents = {};
    if (parent) parent.contents[name] = node;
    return node;
  }

  function makeFolder(node, tree) {
    for (const [name, sub] of tree.dirs) makeFolder(makeNode(node, name, S_IFDIR | 0o555, 4096), sub);
    for (const [name, source] of tree.files) {
      makeNode(node, name, S_IFREG | 0o444, source.size).browserFile = source;
    }
  }

  // Mounts the game's folder of `game` (from one of the above) at
  // `mountPoint`, read-only.
  function mount(game, mountPoint) {
    const tree = gameFolder(game.tree);
    const type = {
      mount: (mountInfo) => {
        const root = makeNode(null, '/', S_IFDIR | 0o555, 4096);
        root.mount = mountInfo;  // before its children, which take theirs from it
        makeFolder(root, tree);
        return root;
      },
    };
    FS.mkdirTree(mountPoint);
    FS.mount(type, {}, mountPoint);
  }

  return { fromFileList, fromDirectoryHandle, fromDroppedFolder, fromZip, mount };
})();
