/* Starts a command and reports the milliseconds until a top-level window of a given name is mapped
 * (its MapNotify on the root window), then, after a pause, the process's proportional, private and
 * resident set sizes and its private dirty memory; then ends the process (SIGKILL, or the signal
 * given with -s, then waits).
 *   mapwatch [-s SIGNAL] NAME IDLE_MS COMMAND [ARGUMENTS...]
 * Prints one line: "map_ms=M cpu_ms=C pss_kib=P uss_kib=U rss_kib=R dirty_kib=D start=S mapped=T",
 * S and T in seconds of CLOCK_MONOTONIC, or "timeout" when no such window appears within 20 s. */
#define _GNU_SOURCE
#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* CPU time so far of the process's threads alive now, from the scheduler's own nanosecond count:
 * a thread that has ended is no longer listed. */
static double cpuMs(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent *task;
    while ((task = readdir(tasks))) {
        if (task->d_name[0] == '.')
            continue;
        char file[128];
        snprintf(file, sizeof file, "%s/%s/schedstat", path, task->d_name);
        FILE *f = fopen(file, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (f)
            fclose(f);
    }
    closedir(tasks);
    return total;
}

static int hasName(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, const char *name)
{
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), NULL);
    if (!reply)
        return 0;
    const int length = xcb_get_property_value_length(reply);
    const int match = length == (int)strlen(name) && memcmp(xcb_get_property_value(reply), name, length) == 0;
    free(reply);
    return match;
}

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return value;
}

static long statusField(pid_t pid, const char *file, const char *field)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = strlen(field);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, field, n) == 0 && line[n] == ':') {
            value = strtol(line + n + 1, NULL, 10);
            break;
        }
    }
    fclose(f);
    return value;
}

int main(int argc, char **argv)
{
    int endSignal = SIGKILL;
    if (argc > 2 && strcmp(argv[1], "-s") == 0) {
        endSignal = atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: mapwatch [-s SIGNAL] NAME IDLE_MS COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const char *name = argv[1];
    const int idleMs = atoi(argv[2]);
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "mapwatch: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    double mapped = -1;
    double cpuAtMap = -1;
    while (mapped < 0 && nowMs() - start < 20000) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c) || waitpid(pid, NULL, WNOHANG) == pid)
                break;
            struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, 50);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const double at = nowMs();
            const xcb_window_t window = ((xcb_map_notify_event_t *)event)->window;
            if (hasName(c, window, netWmName, name) || hasName(c, window, XCB_ATOM_WM_NAME, name)) {
                mapped = at;
                cpuAtMap = cpuMs(pid);
            }
        }
        free(event);
    }
    if (mapped < 0) {
        printf("timeout\n");
    } else {
        usleep(idleMs * 1000);
        const long privateKib
            = statusField(pid, "smaps_rollup", "Private_Clean") + statusField(pid, "smaps_rollup", "Private_Dirty");
        printf("map_ms=%.1f cpu_ms=%.1f pss_kib=%ld uss_kib=%ld rss_kib=%ld dirty_kib=%ld start=%.6f mapped=%.6f\n",
               mapped - start, cpuAtMap, statusField(pid, "smaps_rollup", "Pss"), privateKib,
               statusField(pid, "status", "VmRSS"), statusField(pid, "smaps_rollup", "Private_Dirty"), start / 1e3,
               mapped / 1e3);
    }
    fflush(stdout);
    kill(pid, endSignal);
    waitpid(pid, NULL, 0);
    xcb_disconnect(c);
    return mapped < 0;
}
