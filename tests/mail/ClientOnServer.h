// A client of the transport opened on a test server of this machine.
#pragma once

// Points the client at 127.0.0.1 and the server's port, and opens the
// connection. Client is TMtTCPClient or any client built on it; Server is
// anything with Port(): a ScriptedServer, or a RefusedPort or FullListener
// where the opening is to fail.
template <class Client, class Server>
void OpenOn(Client &client, const Server &server, int timeoutMs = 1000)
{
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection(timeoutMs);
}
