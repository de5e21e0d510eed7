// A server of the upload tests that lies: an HTTPS and a plain listener on
// the loopback interface that speak just enough HTTP/1.1 (written by hand,
// so that answers can carry what a proper server library refuses to send:
// control bytes, endless or dripping bodies) and log every request they get
// as one JSON line: listener, method, path and whether it carried the code.
//
// node hostile.mjs --cert FILE --key FILE --mode MODE --log FILE --ready FILE
//   [--length N] [--sha256 HEX] [--location TEXT] [--on METHOD]
//
// Modes:
//   complete     HEAD says the whole archive is there, with --sha256
//   location     POST answers 201 with Location: --location
//   endless      the --on request's answer has a body that never ends
//   drip         the --on request's answer drips a byte a second, for ever
//   conflict     every PATCH 409, HEAD offsets 1, 0, 1, 0, ...
//   takeone      a PATCH at 0 takes one byte, any other 409; HEAD says 0
//   trickle      every PATCH takes one byte more, for ever
//   eschash      a tus upload whose last PATCH answers a hash with control bytes
//   tus          an honest little tus server (uploads held in memory)
import fs from 'node:fs';
import net from 'node:net';
import tls from 'node:tls';

const args = {};
for (let i = 2; i < process.argv.length; i++) {
  const key = process.argv[i].replace(/^--/, '');
  const next = process.argv[i + 1];
  if (next === undefined || next.startsWith('--')) args[key] = true;
  else { args[key] = next; i++; }
}
const mode = args.mode ?? 'tus';
const length = Number(args.length ?? 0);
const log = (entry) => fs.appendFileSync(args.log, JSON.stringify(entry) + '\n');

let headCount = 0;
let offset = 0;

function respond(socket, status, headers, body = '', method = '') {
  let head = `HTTP/1.1 ${status} X\r\nTus-Resumable: 1.0.0\r\n`;
  for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
  // A HEAD's answer has no body: its headers are what never end.
  if (method === 'HEAD' && body === 'endless') {
    socket.write(head);
    const line = Buffer.from(`X-Filler: ${'x'.repeat(1000)}\r\n`);
    const pump = () => { while (!socket.destroyed && socket.write(line)) {} };
    socket.on('drain', pump);
    pump();
    return;
  }
  if (method === 'HEAD' && body === 'drip') {
    socket.write(head + 'X-Drip: ');
    const timer = setInterval(() => { if (socket.destroyed) clearInterval(timer); else socket.write('x'); }, 1000);
    return;
  }
  if (body === 'endless') {
    socket.write(head + 'Content-Length: 1000000000000\r\n\r\n');
    const chunk = Buffer.alloc(16384, 'x');
    const pump = () => { while (!socket.destroyed && socket.write(chunk)) {} };
    socket.on('drain', pump);
    pump();
    return;
  }
  if (body === 'drip') {
    socket.write(head + 'Content-Length: 1000000\r\n\r\n');
    const timer = setInterval(() => { if (socket.destroyed) clearInterval(timer); else socket.write('x'); }, 1000);
    return;
  }
  socket.write(head + `Content-Length: ${Buffer.byteLength(body, 'latin1')}\r\n\r\n`);
  socket.write(body, 'latin1');
}

const tusOptions = {
  'Tus-Version': '1.0.0', 'Tus-Extension': 'creation,termination', 'Access-Control-Allow-Origin': '*',
};

function answer(socket, req) {
  const m = req.method;
  if (args.on === m && (mode === 'endless' || mode === 'drip')) {
    const status = m === 'POST' ? 201 : m === 'OPTIONS' ? 200 : m === 'PATCH' ? 204 : 200;
    return respond(socket, status, { ...tusOptions, Location: '/files/u1', 'Upload-Offset': '0' }, mode, m);
  }
  if (m === 'OPTIONS') return respond(socket, 204, tusOptions);
  switch (mode) {
    case 'complete':
      if (m === 'HEAD') {
        const hash = args.sha256 ? { 'Upload-SHA256': args.sha256 } : {};
        return respond(socket, 200, { 'Upload-Offset': length, 'Upload-Length': length, ...hash });
      }
      break;
    case 'location':
      if (m === 'POST') return respond(socket, 201, { Location: args.location });
      break;
    case 'conflict':
      if (m === 'POST') return respond(socket, 201, { Location: '/files/u1' });
      if (m === 'HEAD') return respond(socket, 200, { 'Upload-Offset': String(headCount++ % 2 === 0 ? 1 : 0), 'Upload-Length': length });
      if (m === 'PATCH') return respond(socket, 409, {});
      break;
    case 'takeone':
      if (m === 'POST') return respond(socket, 201, { Location: '/files/u1' });
      if (m === 'HEAD') { offset = 0; return respond(socket, 200, { 'Upload-Offset': '0', 'Upload-Length': length }); }
      if (m === 'PATCH') {
        const at = Number(req.headers['upload-offset']);
        if (at !== 0 || offset !== 0) return respond(socket, 409, {});
        offset = 1;
        return respond(socket, 204, { 'Upload-Offset': '1' });
      }
      break;
    case 'trickle':
      if (m === 'POST') return respond(socket, 201, { Location: '/files/u1' });
      if (m === 'HEAD') return respond(socket, 200, { 'Upload-Offset': String(offset), 'Upload-Length': length });
      if (m === 'PATCH') {
        offset = Number(req.headers['upload-offset']) + 1;
        return respond(socket, 204, { 'Upload-Offset': String(offset) });
      }
      break;
    case 'endless':
    case 'drip':
    case 'eschash':
    case 'tus':
      if (m === 'POST') { offset = 0; return respond(socket, 201, { Location: '/files/u1' }); }
      if (m === 'HEAD') return respond(socket, 200, { 'Upload-Offset': String(offset), 'Upload-Length': length });
      if (m === 'PATCH') {
        offset = Number(req.headers['upload-offset']) + req.bodyLength;
        const extra = offset === length && mode === 'eschash'
          ? { 'Upload-SHA256': '\x1b]0;owned\x07\x1b[2J' + 'f'.repeat(300) } : {};
        return respond(socket, 204, { 'Upload-Offset': String(offset), ...extra });
      }
      if (m === 'DELETE') return respond(socket, 204, {});
      break;
  }
  return respond(socket, 404, {});
}

// One connection: requests one after another (keep-alive), each body read
// whole by its Content-Length before the answer.
function serve(listener) {
  return (socket) => {
    socket.on('error', () => {});
    let buffer = Buffer.alloc(0);
    let pending = null;
    socket.on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      while (true) {
        if (!pending) {
          const end = buffer.indexOf('\r\n\r\n');
          if (end < 0) return;
          const lines = buffer.subarray(0, end).toString('latin1').split('\r\n');
          buffer = buffer.subarray(end + 4);
          const [method, path] = lines[0].split(' ');
          const headers = {};
          for (const line of lines.slice(1)) {
            const colon = line.indexOf(':');
            if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
          }
          pending = { method, path, headers, bodyLength: Number(headers['content-length'] ?? 0), got: 0 };
        }
        const take = Math.min(buffer.length, pending.bodyLength - pending.got);
        pending.got += take;
        buffer = buffer.subarray(take);
        if (pending.got < pending.bodyLength) return;
        const req = pending;
        pending = null;
        log({ listener, method: req.method, path: req.path, code: 'authorization' in req.headers,
              offset: req.headers['upload-offset'] ?? null, bytes: req.bodyLength });
        answer(socket, req);
      }
    });
  };
}

const secure = tls.createServer({ key: fs.readFileSync(args.key), cert: fs.readFileSync(args.cert) }, serve('https'));
const plain = net.createServer(serve('http'));
secure.on('tlsClientError', () => {});
secure.listen(0, '127.0.0.1', () => plain.listen(0, '127.0.0.1', () => {
  const ports = { https: secure.address().port, http: plain.address().port };
  fs.writeFileSync(args.ready + '.tmp', JSON.stringify(ports));
  fs.renameSync(args.ready + '.tmp', args.ready);
}));
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
