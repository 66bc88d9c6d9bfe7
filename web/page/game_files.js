// A game the reader opens in the page (a folder, or a zip of one) as a
// file system the engine reads: the names and sizes are there at once,
// and each read fetches its bytes from the reader's file when the engine
// asks (platform/files/browser_files.cpp waits for them). Nothing is
// copied whole into memory, except an entry the zip compresses, which is
// inflated when first read and kept while it is among the last read.
'use strict';

window.tategakiGameFiles = (function () {
  const _ = tategakiMessages._;
  const S_IFDIR = 0o040000, S_IFREG = 0o100000;
  const EIO = 29, EINVAL = 28, ENOENT = 44, EROFS = 69;
  const inflatedBudget = 64 * 1024 * 1024;
  // The most a compressed entry may unpack to: the engine's memory is at
  // most 2 GB, and the entry is unpacked beside it.
  const largestInflated = 1024 * 1024 * 1024;

  // A folder: its subfolders and files by name; a file is a source with
  // `name` (for messages), `size` and `read(offset, size)`.
  function newTree() {
    return { dirs: new Map(), files: new Map() };
  }

  // Puts `source` at `path` (components split by /); a path that climbs
  // out or names nothing is left out.
  function addFile(tree, path, source) {
    const parts = path.split('/').filter((part) => part !== '' && part !== '.');
    if (parts.length === 0 || parts.includes('..')) return;
    let folder = tree;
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
    const tree = newTree();
    let name = '';
    for (const file of files) {
      const path = file.webkitRelativePath || file.name;
      name = name || path.split('/')[0];
      addFile(tree, path, blobSource(path, file));
    }
    return { name: name, tree: tree };
  }

  // A folder from the file system access API (showDirectoryPicker, or a
  // handle kept from an earlier visit).
  async function fromDirectoryHandle(handle) {
    const tree = newTree();
    async function walk(folder, prefix) {
      for await (const entry of folder.values()) {
        if (entry.kind === 'directory') {
          await walk(entry, prefix + entry.name + '/');
        } else {
          addFile(tree, prefix + entry.name, blobSource(handle.name + '/' + prefix + entry.name, await entry.getFile()));
        }
      }
    }
    await walk(handle, '');
    return { name: handle.name, tree: tree };
  }

  // A folder dropped on the page (webkitGetAsEntry).
  async function fromDroppedFolder(entry) {
    const tree = newTree();
    const fileOf = (fileEntry) => new Promise((resolve, reject) => fileEntry.file(resolve, reject));
    const batchOf = (reader) => new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    async function walk(folder, prefix) {
      const reader = folder.createReader();
      for (let batch = await batchOf(reader); batch.length > 0; batch = await batchOf(reader)) {
        for (const child of batch) {
          if (child.isDirectory) {
            await walk(child, prefix + child.name + '/');
          } else {
            addFile(tree, prefix + child.name, blobSource(entry.name + '/' + prefix + child.name, await fileOf(child)));
          }
        }
      }
    }
    await walk(entry, '');
    return { name: entry.name, tree: tree };
  }

  // Zip names are UTF-8 when the entry says so; otherwise a Japanese
  // archiver wrote them in Shift-JIS, which is tried before the zip's
  // own default (code page 437).
  function zipEntryName(entry) {
    if (entry.filenameUTF8 || !entry.rawFilename) return entry.filename;
    try {
      return new TextDecoder('shift_jis', { fatal: true }).decode(entry.rawFilename);
    } catch (error) {
      return entry.filename;
    }
  }

  // Entries the zip compresses are inflated whole when first read; the
  // last ones read are kept up to a budget (the newest always).
  const inflated = new Map();
  function keepInflated(source, bytes) {
    inflated.delete(source);
    inflated.set(source, bytes);
    let total = 0;
    for (const kept of inflated.values()) total += kept.length;
    for (const [older, kept] of inflated) {
      if (total <= inflatedBudget || older === source) break;
      inflated.delete(older);
      total -= kept.length;
    }
  }

  function zipEntrySource(zipFile, entry, name) {
    let dataStart = -1;
    const source = {
      name: zipFile.name + ': ' + name,
      size: entry.uncompressedSize,
      read: async (offset, size) => {
        if (entry.compressionMethod === 0 && !entry.encrypted) {
          // Stored: read straight from the zip, past the entry's local header.
          if (dataStart < 0) {
            const head = new DataView(await zipFile.slice(entry.offset, entry.offset + 30).arrayBuffer());
            if (head.byteLength < 30 || head.getUint32(0, true) !== 0x04034b50) {
              throw new Error(_('its entry in the zip is damaged'));
            }
            dataStart = entry.offset + 30 + head.getUint16(26, true) + head.getUint16(28, true);
          }
          return new Uint8Array(await zipFile.slice(dataStart + offset, dataStart + offset + size).arrayBuffer());
        }
        let bytes = inflated.get(source);
        if (!bytes) {
          if (entry.uncompressedSize > largestInflated) {
            throw new Error(_('compressed in the zip, it is too large to unpack in the browser\'s memory (store it uncompressed, or open the game\'s folder)'));
          }
          bytes = await entry.getData(new zip.Uint8ArrayWriter(), { checkSignature: true });
        }
        keepInflated(source, bytes);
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
    const tree = newTree();
    for (const entry of entries) {
      if (!entry.directory) addFile(tree, zipEntryName(entry), zipEntrySource(zipFile, entry, zipEntryName(entry)));
    }
    return { name: zipFile.name.replace(/\.zip$/i, ''), tree: tree };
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
