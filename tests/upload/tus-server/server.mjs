// The tus server of the upload tests: HTTPS on the loopback interface, the
// upload code checked on every request but OPTIONS, the SHA-256 of each
// finished upload computed, compared with the one the client announced and
// returned in the "Upload-SHA256" header.
//
// node server.mjs --port N --cert FILE --key FILE --dir DIR --code CODE
//   [--max-size BYTES] [--wrong-hash] [--die-after BYTES] [--log FILE]
//   [--ready FILE]
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { Server } from '@tus/server';
import { FileStore } from '@tus/file-store';

const args = {};
for (let i = 2; i < process.argv.length; i++) {
  const key = process.argv[i].replace(/^--/, '');
  const next = process.argv[i + 1];
  if (next === undefined || next.startsWith('--')) args[key] = true;
  else { args[key] = next; i++; }
}

const dir = args.dir;
fs.mkdirSync(dir, { recursive: true });
const log = (entry) => { if (args.log) fs.appendFileSync(args.log, JSON.stringify(entry) + '\n'); };

function sha256OfFile(file) {
  return new Promise((resolve, reject) => {
    const h = createHash('sha256');
    fs.createReadStream(file).on('data', (b) => h.update(b)).on('end', () => resolve(h.digest('hex')))
      .on('error', reject);
  });
}

const tus = new Server({
  path: '/files',
  relativeLocation: true,
  datastore: new FileStore({ directory: dir }),
  maxSize: args['max-size'] ? Number(args['max-size']) : undefined,
  async onUploadFinish(req, res, upload) {
    const ours = await sha256OfFile(path.join(dir, upload.id));
    const announced = upload.metadata?.sha256;
    const told = args['wrong-hash'] ? createHash('sha256').update(ours).digest('hex') : ours;
    log({ event: 'finished', id: upload.id, sha256: ours, announced });
    if (announced && announced !== ours) {
      throw { status_code: 460, body: 'Checksum Mismatch\n' };
    }
    return { res, headers: { 'Upload-SHA256': told } };
  },
});

const server = https.createServer(
  { key: fs.readFileSync(args.key), cert: fs.readFileSync(args.cert) },
  (req, res) => {
    const entry = { method: req.method, url: req.url, offset: req.headers['upload-offset'] ?? null };
    res.on('finish', () => log({ ...entry, status: res.statusCode }));
    if (!req.url.startsWith('/files')) {
      // Elsewhere a plain web site: no tus here.
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('Not Found\n');
      return;
    }
    if (req.method !== 'OPTIONS' && req.headers.authorization !== `Bearer ${args.code}`) {
      res.writeHead(401, { 'Tus-Resumable': '1.0.0', 'Content-Type': 'text/plain' });
      res.end('Unauthorized\n');
      return;
    }
    tus.handle(req, res);
  });

// A server that dies once it holds this many bytes of some upload: the
// client's connection breaks mid-transfer.
if (args['die-after']) {
  const limit = Number(args['die-after']);
  setInterval(() => {
    for (const name of fs.readdirSync(dir)) {
      if (name.endsWith('.json')) continue;
      try {
        if (fs.statSync(path.join(dir, name)).size >= limit) {
          log({ event: 'died', id: name });
          process.exit(0);
        }
      } catch { /* being written */ }
    }
  }, 20);
}

server.listen(Number(args.port ?? 0), '127.0.0.1', () => {
  const port = server.address().port;
  if (args.ready) fs.writeFileSync(args.ready + '.tmp', String(port)), fs.renameSync(args.ready + '.tmp', args.ready);
});
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
