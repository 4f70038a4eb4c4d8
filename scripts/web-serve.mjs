// A small static file server for the browser build: the right types for .wasm and .data, no
// caching (a rebuilt page is seen at the next reload), nothing outside the served folder.
//   node scripts/web-serve.mjs [--dir build-web] [--host 127.0.0.1] [--port 8080]
// The browser test imports serve() and runs it on a free loopback port.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves `dir`; `routes` maps a path (no query) to a handler(req, res) for the test's own
// answers. Resolves to the listening server.
export function serve({ dir, host = '127.0.0.1', port = 8080, routes = {}, quiet = false }) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const route = routes[url.pathname];
    if (route) return route(req, res, url);
    let rel;
    try {
      rel = decodeURIComponent(url.pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(root, '.' + rel);
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': st.size,
        'Cache-Control': 'no-cache',
      });
      if (req.method === 'HEAD') return res.end();
      fs.createReadStream(file).pipe(res);
    });
    if (!quiet) console.log(`${req.method} ${url.pathname}`);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opts = { dir: 'build-web', host: '127.0.0.1', port: 8080 };
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (a === '--dir' || a === '--host' || a === '--port') {
      if (i + 1 >= args.length) {
        console.error(`web-serve: ${a} needs a value`);
        process.exit(2);
      }
      opts[a.slice(2)] = args[++i];
    } else {
      console.error(`web-serve: unknown option ${a} (--dir DIR, --host ADDR, --port N)`);
      process.exit(2);
    }
  }
  const port = Number(opts.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`web-serve: not a port: ${opts.port}`);
    process.exit(2);
  }
  if (!fs.existsSync(path.join(opts.dir, 'index.html'))) {
    console.error(`web-serve: ${opts.dir}/index.html is missing: run scripts/web.sh first`);
    process.exit(1);
  }
  serve({ ...opts, port }).then((server) => {
    const a = server.address();
    const shown = a.family === 'IPv6' ? `[${a.address}]` : a.address;
    console.log(`Tilvane is served at http://${shown}:${a.port}/  (Ctrl+C ends)`);
    if (opts.host === '0.0.0.0' || opts.host === '::')
      console.log('Reachable from the network: open http://<this machine\'s address>:' + a.port + '/ on the phone');
  }, (err) => {
    console.error(`web-serve: cannot listen on ${opts.host}:${opts.port}: ${err.message}`);
    process.exit(1);
  });
}
