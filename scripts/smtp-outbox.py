#!/usr/bin/python3
"""A local SMTP server that keeps every mail it receives as files.

Listens on 127.0.0.1 (port 0: a free one) and writes "port N" on standard
output once it accepts connections. Each mail becomes two files in the outbox
folder: NNNN.eml, the message as received (dots unstuffed, CR LF line ends),
and NNNN.json with the envelope (mail_from, rcpt_tos) and the peer. Runs until
it is terminated.

For tests it can also refuse a mail whose text holds a given string (550 to
the end of its data), answer every mail only after a delay, and kill its
client with SIGKILL when the client starts one more mail after a given number
were accepted.

With a certificate chain and key it speaks TLS: --starttls offers STARTTLS
and refuses every mail command before it ("530 Must issue a STARTTLS command
first"), --implicit-tls speaks TLS from the first byte. --auth USER:PASSWORD
then also requires AUTH (LOGIN or PLAIN, only over TLS) with that pair. The
envelope file says whether the mail came over TLS and how its session
authenticated.
"""
import argparse
import asyncio
import json
import logging
import os
import signal
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Outbox:
    def __init__(self, folder, refuse=None, kill_after=None, kill_pid_file=None, delay_ms=0):
        self.folder = folder
        self.delay = delay_ms / 1000.0
        self.refuse = refuse.encode('utf-8') if refuse else None
        self.kill_after = kill_after
        self.kill_pid_file = kill_pid_file
        os.makedirs(folder, exist_ok=True)
        existing = [n for n in os.listdir(folder) if n.endswith('.eml')]
        self.count = len(existing)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.kill_after is not None and self.count >= self.kill_after:
            with open(self.kill_pid_file) as f:
                os.kill(int(f.read().strip()), signal.SIGKILL)
            return '421 Killed by the test outbox'
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if self.delay:
            await asyncio.sleep(self.delay)
        if self.refuse is not None and self.refuse in envelope.content:
            return '550 Refused by the test outbox'
        self.count += 1
        stem = os.path.join(self.folder, '%04d' % self.count)
        # The envelope is written last and atomically: a reader that sees the
        # .json file finds the whole message beside it.
        with open(stem + '.eml', 'wb') as f:
            f.write(envelope.content)
        meta = {'mail_from': envelope.mail_from, 'rcpt_tos': envelope.rcpt_tos,
                'peer': list(session.peer), 'tls': over_tls(server),
                'auth': getattr(session, 'outbox_auth', None)}
        with open(stem + '.json.tmp', 'w', encoding='utf-8') as f:
            json.dump(meta, f, ensure_ascii=False)
        os.replace(stem + '.json.tmp', stem + '.json')
        return '250 Message accepted for delivery'


def over_tls(server):
    return server.transport is not None and server.transport.get_extra_info('ssl_object') is not None


class Authenticator:
    """Takes one user name and password; remembers on the session how it went."""

    def __init__(self, pair):
        user, _, password = pair.partition(':')
        self.user = user.encode('utf-8')
        self.password = password.encode('utf-8')

    def __call__(self, server, session, envelope, mechanism, auth_data):
        pair = isinstance(auth_data, LoginPassword)
        ok = pair and auth_data.login == self.user and auth_data.password == self.password
        login = auth_data.login.decode('utf-8', 'replace') if pair else ''
        session.outbox_auth = {'mechanism': mechanism, 'tls': over_tls(server), 'login': login, 'ok': ok}
        return AuthResult(success=ok)


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--outbox', required=True)
    parser.add_argument('--refuse', help='refuse a mail whose text holds this string')
    parser.add_argument('--kill-after', type=int, help='accepted mails after which the client is killed')
    parser.add_argument('--kill-pid-file', help='file holding the pid of the client to kill')
    parser.add_argument('--delay-ms', type=int, default=0, help='wait this long before answering a mail')
    parser.add_argument('--tls-cert', help='PEM file: the certificate chain, the server\'s first')
    parser.add_argument('--tls-key', help='PEM file: the private key')
    tls = parser.add_mutually_exclusive_group()
    tls.add_argument('--starttls', action='store_true', help='offer and require STARTTLS')
    tls.add_argument('--implicit-tls', action='store_true', help='TLS from the first byte')
    parser.add_argument('--auth', metavar='USER:PASSWORD', help='require AUTH over TLS with this pair')
    args = parser.parse_args()

    context = None
    if args.starttls or args.implicit_tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls_cert, args.tls_key)
    options = {}
    if args.starttls:
        options.update(tls_context=context, require_starttls=True)
    if context is not None:
        # A client that refuses the certificate is a test's expected outcome,
        # not the server's error to print.
        logging.getLogger('mail.log').setLevel(logging.CRITICAL)
    if args.auth:
        # aiosmtpd knows TLS only from STARTTLS: from the first byte, every
        # command already comes over TLS, and AUTH must be offered all the
        # same (its warning about that is beside the point here).
        warnings.simplefilter('ignore')
        logging.getLogger('mail.log').setLevel(logging.CRITICAL)
        options.update(auth_required=True, auth_require_tls=not args.implicit_tls,
                       authenticator=Authenticator(args.auth))

    loop = asyncio.get_running_loop()
    handler = Outbox(args.outbox, args.refuse, args.kill_after, args.kill_pid_file, args.delay_ms)
    server = await loop.create_server(
        lambda: SMTP(handler, hostname='outbox.local', ident='Pellax test outbox', **options),
        host='127.0.0.1', port=args.port, ssl=context if args.implicit_tls else None)
    print('port %d' % server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    server.close()
    await server.wait_closed()


if __name__ == '__main__':
    asyncio.run(main())
