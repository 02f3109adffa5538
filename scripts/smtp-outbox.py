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
"""
import argparse
import asyncio
import json
import os
import signal

from aiosmtpd.smtp import SMTP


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
                'peer': list(session.peer)}
        with open(stem + '.json.tmp', 'w', encoding='utf-8') as f:
            json.dump(meta, f, ensure_ascii=False)
        os.replace(stem + '.json.tmp', stem + '.json')
        return '250 Message accepted for delivery'


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--outbox', required=True)
    parser.add_argument('--refuse', help='refuse a mail whose text holds this string')
    parser.add_argument('--kill-after', type=int, help='accepted mails after which the client is killed')
    parser.add_argument('--kill-pid-file', help='file holding the pid of the client to kill')
    parser.add_argument('--delay-ms', type=int, default=0, help='wait this long before answering a mail')
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    handler = Outbox(args.outbox, args.refuse, args.kill_after, args.kill_pid_file, args.delay_ms)
    server = await loop.create_server(
        lambda: SMTP(handler, hostname='outbox.local', ident='Pellax test outbox'),
        host='127.0.0.1', port=args.port)
    print('port %d' % server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    server.close()
    await server.wait_closed()


if __name__ == '__main__':
    asyncio.run(main())
