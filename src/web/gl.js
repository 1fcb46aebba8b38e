// The OpenGL 1.1 subset that the show draws with, on WebGL 1: immediate-mode
// quads as triangles, the two matrix stacks, glFrustum, GL_MODULATE for
// RGB, luminance and alpha textures, blending, attribute push and pop of
// the groups the show changes, the unpack state of glTexImage2D, texture
// sizes, and raster positions with bitmap glyphs.  voska_gl(gl, memory,
// font, scale) returns the functions the wasm module imports as "env", and
// release() and restore() for the page; scale() is the whole device pixels a
// pixel of a glyph takes.  Each texture's pixels are kept, so that a lost
// context can be made again as it was.
'use strict';

function voska_gl(gl, memory, font, scale) {
  const QUADS = 0x0007;
  const TEXTURE_2D = 0x0de1;
  const BLEND = 0x0be2;
  const MODELVIEW = 0x1700;
  const PROJECTION = 0x1701;
  const ALPHA = 0x1906;
  const RGB = 0x1907;
  const RGBA = 0x1908;
  const LUMINANCE = 0x1909;
  const LUMINANCE_ALPHA = 0x190a;
  const UNSIGNED_BYTE = 0x1401;
  const TEXTURE_WIDTH = 0x1000;
  const TEXTURE_HEIGHT = 0x1001;
  const TEXTURE_MAG_FILTER = 0x2800;
  const TEXTURE_MIN_FILTER = 0x2801;
  const TEXTURE_WRAP_S = 0x2802;
  const TEXTURE_WRAP_T = 0x2803;
  const UNPACK_ROW_LENGTH = 0x0cf2;
  const UNPACK_SKIP_ROWS = 0x0cf3;
  const UNPACK_SKIP_PIXELS = 0x0cf4;
  const UNPACK_ALIGNMENT = 0x0cf5;
  const MODULATE = 0x2100;
  const TEXTURE_ENV_MODE = 0x2200;
  const COLOR_BUFFER_BIT = 0x4000;
  const CURRENT_BIT = 0x0001;
  const VIEWPORT_BIT = 0x0800;
  const TRANSFORM_BIT = 0x1000;
  const ENABLE_BIT = 0x2000;
  const TEXTURE_BIT = 0x40000;
  const bytes_per_pixel = {[ALPHA]: 1, [LUMINANCE]: 1, [LUMINANCE_ALPHA]: 2, [RGB]: 3, [RGBA]: 4};

  // --- matrices, column-major as GL keeps them ---
  function identity() {
    const m = new Float32Array(16);
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
  }
  // a = a * b
  function mul_into(a, b) {
    const r = new Float32Array(16);
    for (let c = 0; c < 4; ++c) {
      for (let row = 0; row < 4; ++row) {
        let s = 0;
        for (let k = 0; k < 4; ++k) {
          s = Math.fround(s + Math.fround(a[k * 4 + row] * b[c * 4 + k]));
        }
        r[c * 4 + row] = s;
      }
    }
    a.set(r);
  }
  function transform(m, x, y, z, w) {
    const out = [0, 0, 0, 0];
    for (let row = 0; row < 4; ++row) {
      out[row] = Math.fround(Math.fround(Math.fround(Math.fround(m[row] * x) + Math.fround(m[4 + row] * y)) +
                                         Math.fround(m[8 + row] * z)) + Math.fround(m[12 + row] * w));
    }
    return out;
  }

  // --- state ---
  const st = {
    mode: MODELVIEW,
    modelview: [identity()],
    projection: [identity()],
    color: [1, 1, 1, 1],
    texcoord: [0, 0],
    blend: false,
    texture_2d: false,
    enables: new Map(),  // other capabilities, kept for push and pop only
    blend_src: 1,
    blend_dst: 0,
    clear_color: [0, 0, 0, 0],
    viewport: [0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight],
    bound: 0,
    env_mode: MODULATE,
    raster: {valid: true, x: 0, y: 0, color: [1, 1, 1, 1]},
  };
  const unpack = {[UNPACK_ALIGNMENT]: 4, [UNPACK_ROW_LENGTH]: 0, [UNPACK_SKIP_ROWS]: 0, [UNPACK_SKIP_PIXELS]: 0};
  const textures = new Map();  // name -> {tex, format, width, height}
  let next_name = 1;
  const attrib_stack = [];
  const warned = new Set();
  function warn_once(what) {
    if (!warned.has(what)) {
      warned.add(what);
      console.warn('voska: GL ' + what + ' is not supported here');
    }
  }
  function top() {
    const s = st.mode === PROJECTION ? st.projection : st.modelview;
    return s[s.length - 1];
  }

  // --- the one program: per-vertex colour, optionally modulated ---
  const vs = 'attribute vec2 a_pos; attribute vec4 a_color; attribute vec2 a_tc;\n' +
      'uniform mat4 u_mvp; varying vec4 v_color; varying vec2 v_tc;\n' +
      'void main() { v_color = a_color; v_tc = a_tc; gl_Position = u_mvp * vec4(a_pos, 0.0, 1.0); }\n';
  // u_tex: 0 untextured; 1 RGB or luminance (C * Ct, A); 2 alpha (C, A * At);
  // 3 a bitmap (the raster colour where the bit is set, nothing elsewhere).
  const fs = '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n' +
      'uniform sampler2D u_sampler; uniform int u_tex; varying vec4 v_color; varying vec2 v_tc;\n' +
      'void main() {\n' +
      '  vec4 c = v_color;\n' +
      '  if (u_tex == 1) { c = c * texture2D(u_sampler, v_tc); }\n' +
      '  else if (u_tex == 2) { c.a = c.a * texture2D(u_sampler, v_tc).a; }\n' +
      '  else if (u_tex == 3) { if (texture2D(u_sampler, v_tc).a < 0.5) discard; }\n' +
      '  gl_FragColor = c;\n' +
      '}\n';
  function shader(type, src) {
    const s = gl.createShader(type);
    gl.shaderSource(s, src);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) {
      throw new Error('voska: shader: ' + gl.getShaderInfoLog(s));
    }
    return s;
  }
  // The context's objects, made again when a lost context comes back.
  let prog = null;
  let u_mvp = null;
  let u_tex = null;
  let vbo = null;
  let atlas = null;
  // The glyphs in one alpha texture, a 16 x 16 grid of 32-texel cells.
  const cell = 32;
  const atlas_side = 16 * cell;
  function build() {
    prog = gl.createProgram();
    gl.attachShader(prog, shader(gl.VERTEX_SHADER, vs));
    gl.attachShader(prog, shader(gl.FRAGMENT_SHADER, fs));
    gl.bindAttribLocation(prog, 0, 'a_pos');
    gl.bindAttribLocation(prog, 1, 'a_color');
    gl.bindAttribLocation(prog, 2, 'a_tc');
    gl.linkProgram(prog);
    if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) {
      throw new Error('voska: program: ' + gl.getProgramInfoLog(prog));
    }
    gl.useProgram(prog);
    u_mvp = gl.getUniformLocation(prog, 'u_mvp');
    u_tex = gl.getUniformLocation(prog, 'u_tex');
    gl.uniform1i(gl.getUniformLocation(prog, 'u_sampler'), 0);
    vbo = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, vbo);
    for (let i = 0; i < 3; ++i) {
      gl.enableVertexAttribArray(i);
    }
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 32, 0);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, 32, 8);
    gl.vertexAttribPointer(2, 2, gl.FLOAT, false, 32, 24);
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.BLEND);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.viewport(st.viewport[0], st.viewport[1], st.viewport[2], st.viewport[3]);

    const bits = new Uint8Array(atlas_side * atlas_side);
    for (let c = 0; c < 256; ++c) {
      const g = font.glyphs[c];
      const w = g[0];
      const row_bytes = (w + 7) >> 3;
      const x0 = (c % 16) * cell;
      const y0 = (c >> 4) * cell;
      for (let j = 0; j < font.height; ++j) {
        for (let i = 0; i < w; ++i) {
          const byte = g[1 + j * row_bytes + (i >> 3)];
          if ((byte >> (7 - (i & 7))) & 1) {
            bits[(y0 + j) * atlas_side + x0 + i] = 255;
          }
        }
      }
    }
    atlas = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, atlas);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.ALPHA, atlas_side, atlas_side, 0, gl.ALPHA, gl.UNSIGNED_BYTE, bits);
  }
  build();

  // --- immediate mode ---
  let verts = new Float32Array(8 * 64);
  let count = 0;
  let prim = -1;
  function put(x, y) {
    if ((count + 1) * 8 > verts.length) {
      const bigger = new Float32Array(verts.length * 2);
      bigger.set(verts);
      verts = bigger;
    }
    const o = count * 8;
    verts[o] = x;
    verts[o + 1] = y;
    verts.set(st.color, o + 2);
    verts[o + 6] = st.texcoord[0];
    verts[o + 7] = st.texcoord[1];
    ++count;
  }
  function apply_blend() {
    if (st.blend) {
      gl.enable(gl.BLEND);
      gl.blendFunc(st.blend_src, st.blend_dst);
    } else {
      gl.disable(gl.BLEND);
    }
  }
  // Draws tri (floats, 8 a vertex) as triangles under mvp.
  function draw(tri, n, mvp, tex_kind, texture) {
    gl.uniformMatrix4fv(u_mvp, false, mvp);
    gl.uniform1i(u_tex, tex_kind);
    if (texture !== null) {
      gl.bindTexture(gl.TEXTURE_2D, texture);
    }
    apply_blend();
    gl.bufferData(gl.ARRAY_BUFFER, tri.subarray(0, n * 8), gl.STREAM_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, n);
  }
  function texture_kind() {
    if (!st.texture_2d) {
      return [0, null];
    }
    const t = textures.get(st.bound);
    if (t === undefined || t.format === 0) {
      return [0, null];  // no image: texturing has no effect
    }
    if (st.env_mode !== MODULATE) {
      warn_once('texture environment ' + st.env_mode.toString(16));
    }
    return [t.format === ALPHA ? 2 : 1, t.tex];
  }
  function end() {
    if (prim !== QUADS) {
      warn_once('primitive ' + prim);
      count = 0;
      prim = -1;
      return;
    }
    const quads = Math.floor(count / 4);
    const tri = new Float32Array(quads * 6 * 8);
    let o = 0;
    for (let q = 0; q < quads; ++q) {
      for (const k of [0, 1, 2, 0, 2, 3]) {
        tri.set(verts.subarray((q * 4 + k) * 8, (q * 4 + k + 1) * 8), o);
        o += 8;
      }
    }
    const mvp = st.projection[st.projection.length - 1].slice();
    mul_into(mvp, st.modelview[st.modelview.length - 1]);
    const [kind, texture] = texture_kind();
    draw(tri, quads * 6, mvp, kind, texture);
    count = 0;
    prim = -1;
  }

  // --- bitmap glyphs at the raster position ---
  // Characters 1 to 255, as freeglut draws them; others draw nothing.
  function glyph(c) {
    const r = st.raster;
    if (!r.valid || c < 1 || c > 255) {
      return;
    }
    const g = font.glyphs[c];
    const w = g[0];
    // GL puts the bitmap's lower left corner at the floor of the raster
    // position less the origin; at a scale k each of its pixels is k x k,
    // the origin and the advance k times theirs.
    const k = scale();
    const x0 = Math.floor(r.x - font.xorig * k);
    const y0 = Math.floor(r.y - font.yorig * k);
    const x1 = x0 + w * k;
    const y1 = y0 + font.height * k;
    const s0 = ((c & 15) * cell) / atlas_side;
    const t0 = ((c >> 4) * cell) / atlas_side;
    const s1 = s0 + w / atlas_side;
    const t1 = t0 + font.height / atlas_side;
    const [vx, vy, vw, vh] = st.viewport;
    // Window coordinates straight to clip space.
    const mvp = new Float32Array([2 / vw, 0, 0, 0, 0, 2 / vh, 0, 0, 0, 0, 1, 0,
                                  -1 - 2 * vx / vw, -1 - 2 * vy / vh, 0, 1]);
    const tri = new Float32Array(6 * 8);
    const corners = [[x0, y0, s0, t0], [x1, y0, s1, t0], [x1, y1, s1, t1],
                     [x0, y0, s0, t0], [x1, y1, s1, t1], [x0, y1, s0, t1]];
    corners.forEach((p, i) => {
      tri.set([p[0], p[1], r.color[0], r.color[1], r.color[2], r.color[3], p[2], p[3]], i * 8);
    });
    if (w > 0) {
      draw(tri, 6, mvp, 3, atlas);
    }
    r.x += w * k;
  }

  // --- attribute groups ---
  function push_attrib(mask) {
    const saved = {mask: mask};
    if (mask & CURRENT_BIT) {
      saved.color = st.color.slice();
      saved.texcoord = st.texcoord.slice();
      saved.raster = {valid: st.raster.valid, x: st.raster.x, y: st.raster.y, color: st.raster.color.slice()};
    }
    if (mask & (ENABLE_BIT | COLOR_BUFFER_BIT)) {
      saved.blend = st.blend;
    }
    if (mask & (ENABLE_BIT | TEXTURE_BIT)) {
      saved.texture_2d = st.texture_2d;
    }
    if (mask & ENABLE_BIT) {
      saved.enables = new Map(st.enables);
    }
    if (mask & COLOR_BUFFER_BIT) {
      saved.blend_func = [st.blend_src, st.blend_dst];
      saved.clear_color = st.clear_color.slice();
    }
    if (mask & TEXTURE_BIT) {
      saved.bound = st.bound;
      saved.env_mode = st.env_mode;
    }
    if (mask & TRANSFORM_BIT) {
      saved.mode = st.mode;
    }
    if (mask & VIEWPORT_BIT) {
      saved.viewport = st.viewport.slice();
    }
    attrib_stack.push(saved);
  }
  function pop_attrib() {
    const s = attrib_stack.pop();
    if (s === undefined) {
      return;  // stack underflow: GL ignores the call
    }
    if ('color' in s) {
      st.color = s.color;
      st.texcoord = s.texcoord;
      st.raster = s.raster;
    }
    if ('blend' in s) {
      st.blend = s.blend;
    }
    if ('texture_2d' in s) {
      st.texture_2d = s.texture_2d;
    }
    if ('enables' in s) {
      st.enables = s.enables;
    }
    if ('blend_func' in s) {
      [st.blend_src, st.blend_dst] = s.blend_func;
      st.clear_color = s.clear_color;
    }
    if ('bound' in s) {
      st.bound = s.bound;
      st.env_mode = s.env_mode;
    }
    if ('mode' in s) {
      st.mode = s.mode;
    }
    if ('viewport' in s) {
      st.viewport = s.viewport;
      gl.viewport(st.viewport[0], st.viewport[1], st.viewport[2], st.viewport[3]);
    }
  }

  // --- textures ---
  function texture_object(name) {
    let t = textures.get(name);
    if (t === undefined) {
      t = {tex: gl.createTexture(), format: 0, width: 0, height: 0, data: null, wrap_s: 0x2901, wrap_t: 0x2901,
           min: 0x2702, mag: 0x2601};
      textures.set(name, t);
    }
    return t;
  }
  function upload(t) {
    gl.bindTexture(gl.TEXTURE_2D, t.tex);
    gl.texImage2D(gl.TEXTURE_2D, 0, t.format, t.width, t.height, 0, t.format, gl.UNSIGNED_BYTE, t.data);
    apply_params(t);
  }
  function power_of_two(n) {
    return n > 0 && (n & (n - 1)) === 0;
  }
  function apply_params(t) {
    gl.bindTexture(gl.TEXTURE_2D, t.tex);
    const pot = power_of_two(t.width) && power_of_two(t.height);
    // WebGL 1 samples a texture of other sizes only clamped and unmipmapped.
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, pot ? t.wrap_s : gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, pot ? t.wrap_t : gl.CLAMP_TO_EDGE);
    const min = t.min === gl.NEAREST || t.min === gl.LINEAR ? t.min : (pot ? t.min : gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, min);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, t.mag);
  }
  // The pixels glTexImage2D reads, as the unpack state lays them out,
  // packed tight for WebGL.
  function unpacked(ptr, width, height, format) {
    const bpp = bytes_per_pixel[format];
    const row_pixels = unpack[UNPACK_ROW_LENGTH] > 0 ? unpack[UNPACK_ROW_LENGTH] : width;
    const align = unpack[UNPACK_ALIGNMENT];
    const stride = Math.ceil((row_pixels * bpp) / align) * align;
    const start = ptr + unpack[UNPACK_SKIP_ROWS] * stride + unpack[UNPACK_SKIP_PIXELS] * bpp;
    const mem = new Uint8Array(memory());
    const out = new Uint8Array(width * height * bpp);
    for (let r = 0; r < height; ++r) {
      out.set(mem.subarray(start + r * stride, start + r * stride + width * bpp), r * width * bpp);
    }
    return out;
  }

  const i32 = () => new Int32Array(memory());
  const u32 = () => new Uint32Array(memory());

  return {
    glBegin(mode) {
      prim = mode;
      count = 0;
    },
    glEnd: end,
    glVertex2f(x, y) {
      put(x, y);
    },
    glTexCoord2f(s, t) {
      st.texcoord = [s, t];
    },
    glColor4f(r, g, b, a) {
      const c = (v) => Math.min(1, Math.max(0, v));
      st.color = [c(r), c(g), c(b), c(a)];
    },
    glMatrixMode(mode) {
      st.mode = mode;
    },
    glLoadIdentity() {
      top().set(identity());
    },
    glPushMatrix() {
      const s = st.mode === PROJECTION ? st.projection : st.modelview;
      s.push(s[s.length - 1].slice());
    },
    glPopMatrix() {
      const s = st.mode === PROJECTION ? st.projection : st.modelview;
      if (s.length > 1) {
        s.pop();
      }
    },
    glTranslatef(x, y, z) {
      const t = identity();
      t[12] = x;
      t[13] = y;
      t[14] = z;
      mul_into(top(), t);
    },
    glRotatef(angle, x, y, z) {
      const len = Math.hypot(x, y, z);
      if (len === 0) {
        return;
      }
      x /= len;
      y /= len;
      z /= len;
      const a = (angle * Math.PI) / 180;
      const c = Math.cos(a);
      const s = Math.sin(a);
      const k = 1 - c;
      const r = new Float32Array([
        x * x * k + c, y * x * k + z * s, x * z * k - y * s, 0,
        x * y * k - z * s, y * y * k + c, y * z * k + x * s, 0,
        x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0,
        0, 0, 0, 1]);
      mul_into(top(), r);
    },
    glFrustum(l, r, b, t, n, f) {
      const m = new Float32Array(16);
      m[0] = (2 * n) / (r - l);
      m[5] = (2 * n) / (t - b);
      m[8] = (r + l) / (r - l);
      m[9] = (t + b) / (t - b);
      m[10] = -(f + n) / (f - n);
      m[11] = -1;
      m[14] = -(2 * f * n) / (f - n);
      mul_into(top(), m);
    },
    glViewport(x, y, w, h) {
      st.viewport = [x, y, w, h];
      gl.viewport(x, y, w, h);
    },
    glClearColor(r, g, b, a) {
      st.clear_color = [r, g, b, a];
    },
    glClear(mask) {
      if (mask & COLOR_BUFFER_BIT) {
        const c = st.clear_color;
        gl.clearColor(c[0], c[1], c[2], c[3]);
        gl.clear(gl.COLOR_BUFFER_BIT);
      }
    },
    glEnable(cap) {
      if (cap === BLEND) {
        st.blend = true;
      } else if (cap === TEXTURE_2D) {
        st.texture_2d = true;
      } else {
        st.enables.set(cap, true);
      }
    },
    glDisable(cap) {
      if (cap === BLEND) {
        st.blend = false;
      } else if (cap === TEXTURE_2D) {
        st.texture_2d = false;
      } else {
        st.enables.set(cap, false);
      }
    },
    glBlendFunc(src, dst) {
      st.blend_src = src;
      st.blend_dst = dst;
    },
    glTexEnvi(target, pname, value) {
      if (pname === TEXTURE_ENV_MODE) {
        st.env_mode = value;
      }
    },
    glPushAttrib: push_attrib,
    glPopAttrib: pop_attrib,
    glGenTextures(n, ptr) {
      const m = u32();
      for (let i = 0; i < n; ++i) {
        m[(ptr >> 2) + i] = next_name++;
      }
    },
    glDeleteTextures(n, ptr) {
      const m = u32();
      for (let i = 0; i < n; ++i) {
        const name = m[(ptr >> 2) + i];
        const t = textures.get(name);
        if (t !== undefined) {
          gl.deleteTexture(t.tex);
          textures.delete(name);
        }
        if (st.bound === name) {
          st.bound = 0;
        }
      }
    },
    glBindTexture(target, name) {
      if (target === TEXTURE_2D) {
        st.bound = name;
        texture_object(name);
      }
    },
    glTexParameteri(target, pname, value) {
      const t = texture_object(st.bound);
      if (pname === TEXTURE_MIN_FILTER) {
        t.min = value;
      } else if (pname === TEXTURE_MAG_FILTER) {
        t.mag = value;
      } else if (pname === TEXTURE_WRAP_S) {
        t.wrap_s = value;
      } else if (pname === TEXTURE_WRAP_T) {
        t.wrap_t = value;
      }
      if (t.format !== 0) {
        apply_params(t);
      }
    },
    glTexImage2D(target, level, internal, width, height, border, format, type, ptr) {
      if (level !== 0 || type !== UNSIGNED_BYTE || !(format in bytes_per_pixel)) {
        warn_once('texture image of format ' + format.toString(16) + ', type ' + type.toString(16));
        return;
      }
      const t = texture_object(st.bound);
      t.data = ptr === 0 ? null : unpacked(ptr, width, height, format);
      t.format = format;
      t.width = width;
      t.height = height;
      upload(t);
    },
    glPixelStorei(pname, value) {
      if (pname in unpack) {
        unpack[pname] = value;
      }
    },
    glGetIntegerv(pname, ptr) {
      i32()[ptr >> 2] = pname in unpack ? unpack[pname] : 0;
      if (!(pname in unpack)) {
        warn_once('query ' + pname.toString(16));
      }
    },
    glGetTexLevelParameteriv(target, level, pname, ptr) {
      const t = textures.get(st.bound);
      let v = 0;
      if (t !== undefined && level === 0) {
        v = pname === TEXTURE_WIDTH ? t.width : pname === TEXTURE_HEIGHT ? t.height : 0;
      }
      i32()[ptr >> 2] = v;
    },
    glRasterPos2f(x, y) {
      // Through both matrices like a vertex; outside the view volume the
      // position is invalid and bitmaps from it draw nothing.
      const eye = transform(st.modelview[st.modelview.length - 1], x, y, 0, 1);
      const clip = transform(st.projection[st.projection.length - 1], eye[0], eye[1], eye[2], eye[3]);
      const w = clip[3];
      const inside = Math.abs(clip[0]) <= w && Math.abs(clip[1]) <= w && Math.abs(clip[2]) <= w;
      const [vx, vy, vw, vh] = st.viewport;
      st.raster = {
        valid: inside,
        x: vx + ((clip[0] / w + 1) * vw) / 2,
        y: vy + ((clip[1] / w + 1) * vh) / 2,
        color: st.color.slice(),
      };
    },
    // Not GL's: the platform's glyphs, drawn here with the raster state.
    glyph: glyph,
    // As in GLUT, the width is the glyph's raster advance, scale and all.
    glyph_width(c) {
      return c < 1 || c > 255 ? 0 : font.glyphs[c][0] * scale();
    },
    // Lets go of what this instance made in the context.
    release() {
      for (const t of textures.values()) {
        gl.deleteTexture(t.tex);
      }
      textures.clear();
      gl.deleteTexture(atlas);
      gl.deleteBuffer(vbo);
      gl.deleteProgram(prog);
    },
    // Makes again, in a context that was lost and has come back, what this
    // instance had made in it: the program, the glyphs and the textures.
    restore() {
      build();
      for (const t of textures.values()) {
        t.tex = gl.createTexture();
        if (t.format !== 0) {
          upload(t);
        }
      }
    },
  };
}
