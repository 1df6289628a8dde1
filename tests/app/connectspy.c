/* Preloaded into the program by the network tests: writes one line per
 * outgoing IPv4/IPv6 connection and per host name lookup to the file named
 * by TALLYON_CONNECT_LOG, then lets the call go on. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

/* The log file is opened in append mode and closed again for each line, so every line is in the
   file before the intercepted call goes on. When TALLYON_CONNECT_LOG is unset, or the file cannot
   be opened, nothing is written. */
static void note(const char *line)
{
    const char *path = getenv("TALLYON_CONNECT_LOG");
    if (!path)
        return;
    FILE *f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

int connect(int fd, const struct sockaddr *addr, socklen_t len)
{
    /* The real connect is found once, through RTLD_NEXT, which is the next definition after this
       preloaded one. It is kept in a static for all later calls. */
    static int (*real)(int, const struct sockaddr *, socklen_t);
    if (!real)
        real = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "connect");
    /* Only IPv4 and IPv6 connections are logged. Local sockets and a null address pass through
       without a line. */
    if (addr && (addr->sa_family == AF_INET || addr->sa_family == AF_INET6)) {
        char text[128] = "";
        unsigned port = 0;
        if (addr->sa_family == AF_INET) {
            const struct sockaddr_in *in = (const struct sockaddr_in *)addr;
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            /* The port is stored in network byte order. ntohs turns it into the plain number
               printed in the "connect <address> <port>" line that the tests match. */
            port = ntohs(in->sin_port);
        } else {
            const struct sockaddr_in6 *in6 = (const struct sockaddr_in6 *)addr;
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            port = ntohs(in6->sin6_port);
        }
        char line[200];
        snprintf(line, sizeof line, "connect %s %u", text, port);
        note(line);
    }
    return real(fd, addr, len);
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    static int (*real)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    if (!real)
        real = (int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **))dlsym(
            RTLD_NEXT, "getaddrinfo");
    char line[300];
    /* Each lookup is logged before the real call, including a null node, so a lookup that fails
       still leaves its line. */
    snprintf(line, sizeof line, "lookup %s", node ? node : "(null)");
    note(line);
    return real(node, service, hints, res);
}
