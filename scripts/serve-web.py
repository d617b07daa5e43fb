#!/usr/bin/env python3
"""Serves a folder (build-web/ by default) on 127.0.0.1 with the headers the
web build's threaded programs need: they use threads over shared memory,
which browsers allow only in a cross-origin isolated page.

  scripts/serve-web.py [--port N] [--plain] [FOLDER]

--plain sends none of those headers, as a plain static host does: the pages
then run their single-threaded programs.

Port 0 takes a free port. The address is printed on the first line of
standard output once the server listens.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.wasm': 'application/wasm',
        '.js': 'text/javascript',
        '.data': 'application/octet-stream',
        '.replay': 'text/plain',
    }

    def end_headers(self):
        if not self.server.plain:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
            self.send_header('Cross-Origin-Resource-Policy', 'same-origin')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('folder', nargs='?', default='build-web')
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--quiet', action='store_true', help='do not log requests')
    parser.add_argument('--plain', action='store_true',
                        help='no cross-origin isolation headers, as a plain static host')
    options = parser.parse_args()
    handler = functools.partial(Handler, directory=options.folder)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', options.port), handler)
    except OSError as e:
        sys.exit(f'serve-web: cannot listen on 127.0.0.1:{options.port}: {e.strerror}')
    server.verbose = not options.quiet
    server.plain = options.plain
    host, port = server.server_address
    print(f'http://{host}:{port}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
