// The part of WASI (preview 1) that the C library of the show calls: files
// read from the pictures the page carries, standard output and error as
// lines, the environment, and the process's exit.  voska_wasi(memory, files,
// env, on_line) returns the functions of "wasi_snapshot_preview1"; on_line(fd,
// text) gets each finished line of fds 1 and 2.  proc_exit throws a
// voska_exit, which unwinds the module back to the page.
'use strict';

function voska_exit(status) {
  this.status = status;
}

function voska_wasi(memory, files, env, on_line) {
  const SUCCESS = 0;
  const EBADF = 8;
  const EINVAL = 28;
  const EISDIR = 31;
  const ENOENT = 44;
  const ENOSYS = 52;
  const ENOTDIR = 54;
  const EACCES = 2;
  const FILETYPE_CHARACTER_DEVICE = 2;
  const FILETYPE_DIRECTORY = 3;
  const FILETYPE_REGULAR_FILE = 4;
  const ALL_RIGHTS = 0xffffffffffffffffn;
  const RIGHTS_FD_SEEK = 1n << 2n;
  const RIGHTS_FD_TELL = 1n << 5n;
  const OFLAGS_CREAT = 1;
  const OFLAGS_DIRECTORY = 2;
  const OFLAGS_TRUNC = 8;
  const preopen = '/';
  const preopen_fd = 3;

  const open = new Map();  // fd -> {data, pos}
  let next_fd = preopen_fd + 1;
  const pending = {1: '', 2: ''};

  const view = () => new DataView(memory());
  const bytes = () => new Uint8Array(memory());
  function text_at(ptr, len) {
    return new TextDecoder().decode(bytes().subarray(ptr, ptr + len));
  }
  // Bytes as they are: a key's raw byte shows as its Latin-1 character, as a
  // terminal of that encoding would show it.
  function latin1(b) {
    let s = '';
    for (let i = 0; i < b.length; ++i) {
      s += String.fromCharCode(b[i]);
    }
    return s;
  }
  function env_strings() {
    return Object.keys(env).map((k) => new TextEncoder().encode(k + '=' + env[k] + '\0'));
  }
  function iovecs(iovs, n) {
    const v = view();
    const out = [];
    for (let i = 0; i < n; ++i) {
      out.push([v.getUint32(iovs + i * 8, true), v.getUint32(iovs + i * 8 + 4, true)]);
    }
    return out;
  }
  // "tex/5.bmp", "./tex/5.bmp" and "/tex/5.bmp" name the same picture.
  function normal(path) {
    const parts = [];
    for (const p of path.split('/')) {
      if (p === '' || p === '.') {
        continue;
      }
      if (p === '..') {
        parts.pop();
      } else {
        parts.push(p);
      }
    }
    return parts.join('/');
  }
  function is_folder(path) {
    if (path === '') {
      return true;
    }
    for (const name of files.keys()) {
      if (name.startsWith(path + '/')) {
        return true;
      }
    }
    return false;
  }
  function flush(fd) {
    if (pending[fd] !== '') {
      on_line(fd, pending[fd]);
      pending[fd] = '';
    }
  }

  return {
    args_sizes_get(argc_ptr, size_ptr) {
      view().setUint32(argc_ptr, 0, true);
      view().setUint32(size_ptr, 0, true);
      return SUCCESS;
    },
    args_get() {
      return SUCCESS;
    },
    environ_sizes_get(count_ptr, size_ptr) {
      const s = env_strings();
      view().setUint32(count_ptr, s.length, true);
      view().setUint32(size_ptr, s.reduce((n, e) => n + e.length, 0), true);
      return SUCCESS;
    },
    environ_get(environ_ptr, buf_ptr) {
      let at = buf_ptr;
      env_strings().forEach((e, i) => {
        view().setUint32(environ_ptr + i * 4, at, true);
        bytes().set(e, at);
        at += e.length;
      });
      return SUCCESS;
    },
    fd_prestat_get(fd, ptr) {
      if (fd !== preopen_fd) {
        return EBADF;
      }
      view().setUint8(ptr, 0);  // a folder
      view().setUint32(ptr + 4, new TextEncoder().encode(preopen).length, true);
      return SUCCESS;
    },
    fd_prestat_dir_name(fd, ptr, len) {
      if (fd !== preopen_fd) {
        return EBADF;
      }
      bytes().set(new TextEncoder().encode(preopen).subarray(0, len), ptr);
      return SUCCESS;
    },
    fd_fdstat_get(fd, ptr) {
      let type;
      if (fd <= 2) {
        type = FILETYPE_CHARACTER_DEVICE;  // a terminal, so stdout is line-buffered
      } else if (fd === preopen_fd) {
        type = FILETYPE_DIRECTORY;
      } else if (open.has(fd)) {
        type = FILETYPE_REGULAR_FILE;
      } else {
        return EBADF;
      }
      const v = view();
      for (let i = 0; i < 24; ++i) {
        v.setUint8(ptr + i, 0);
      }
      // The C library takes a character device without seek and tell for a
      // terminal (else isatty fails and leaves ENOTTY in errno).
      const rights = fd <= 2 ? ALL_RIGHTS & ~(RIGHTS_FD_SEEK | RIGHTS_FD_TELL) : ALL_RIGHTS;
      v.setUint8(ptr, type);
      v.setBigUint64(ptr + 8, rights, true);
      v.setBigUint64(ptr + 16, rights, true);
      return SUCCESS;
    },
    fd_fdstat_set_flags() {
      return SUCCESS;
    },
    fd_filestat_get(fd, ptr) {
      const f = open.get(fd);
      if (f === undefined && fd > 2 && fd !== preopen_fd) {
        return EBADF;
      }
      const v = view();
      for (let i = 0; i < 64; ++i) {
        v.setUint8(ptr + i, 0);
      }
      const type = f !== undefined ? FILETYPE_REGULAR_FILE :
          fd === preopen_fd ? FILETYPE_DIRECTORY : FILETYPE_CHARACTER_DEVICE;
      v.setBigUint64(ptr + 8, BigInt(fd), true);
      v.setUint8(ptr + 16, type);
      v.setBigUint64(ptr + 24, 1n, true);
      v.setBigUint64(ptr + 32, BigInt(f !== undefined ? f.data.length : 0), true);
      return SUCCESS;
    },
    path_open(dirfd, dirflags, path_ptr, path_len, oflags, rights, inheriting, fdflags, fd_ptr) {
      if (dirfd !== preopen_fd) {
        return EBADF;
      }
      const path = normal(text_at(path_ptr, path_len));
      const data = files.get(path);
      if (oflags & (OFLAGS_CREAT | OFLAGS_TRUNC)) {
        return EACCES;  // nothing is written here
      }
      if (data === undefined) {
        if (is_folder(path)) {
          return (oflags & OFLAGS_DIRECTORY) ? ENOSYS : EISDIR;
        }
        return ENOENT;
      }
      if (oflags & OFLAGS_DIRECTORY) {
        return ENOTDIR;
      }
      const fd = next_fd++;
      open.set(fd, {data: data, pos: 0});
      view().setUint32(fd_ptr, fd, true);
      return SUCCESS;
    },
    fd_read(fd, iovs, n, nread_ptr) {
      const f = open.get(fd);
      if (f === undefined) {
        return fd === 0 ? (view().setUint32(nread_ptr, 0, true), SUCCESS) : EBADF;
      }
      let got = 0;
      for (const [ptr, len] of iovecs(iovs, n)) {
        const take = Math.max(0, Math.min(len, f.data.length - f.pos));
        bytes().set(f.data.subarray(f.pos, f.pos + take), ptr);
        f.pos += take;
        got += take;
        if (take < len) {
          break;
        }
      }
      view().setUint32(nread_ptr, got, true);
      return SUCCESS;
    },
    fd_seek(fd, offset, whence, new_ptr) {
      const f = open.get(fd);
      if (f === undefined) {
        return EBADF;
      }
      const base = whence === 0 ? 0 : whence === 1 ? f.pos : whence === 2 ? f.data.length : NaN;
      const to = base + Number(offset);
      if (!(to >= 0)) {
        return EINVAL;
      }
      f.pos = to;
      view().setBigUint64(new_ptr, BigInt(to), true);
      return SUCCESS;
    },
    fd_write(fd, iovs, n, written_ptr) {
      if (fd !== 1 && fd !== 2) {
        return EBADF;
      }
      let total = 0;
      for (const [ptr, len] of iovecs(iovs, n)) {
        let s = pending[fd] + latin1(bytes().subarray(ptr, ptr + len));
        let nl;
        while ((nl = s.indexOf('\n')) >= 0) {
          on_line(fd, s.slice(0, nl));
          s = s.slice(nl + 1);
        }
        pending[fd] = s;
        total += len;
      }
      view().setUint32(written_ptr, total, true);
      return SUCCESS;
    },
    fd_close(fd) {
      if (!open.delete(fd)) {
        return EBADF;
      }
      return SUCCESS;
    },
    proc_exit(status) {
      flush(1);
      flush(2);
      throw new voska_exit(status);
    },
    random_get(ptr, len) {
      crypto.getRandomValues(bytes().subarray(ptr, ptr + len));
      return SUCCESS;
    },
    clock_time_get(id, precision, time_ptr) {
      const ns = BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6));
      view().setBigUint64(time_ptr, ns, true);
      return SUCCESS;
    },
  };
}
