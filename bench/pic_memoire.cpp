// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-pic-memoire PROGRAMME [ARGUMENTS…] : lance PROGRAMME (sortie standard vers /dev/null),
// attend sa fin et écrit son pic de mémoire (Kio) sur la sortie standard ; rend son code.
//
// Pourquoi un intermédiaire : sous Linux, le pic (ru_maxrss) d'un enfant lancé par fork ou
// posix_spawn garde la mémoire du parent au moment du lancement, même après exec. Lancé
// directement par kesmar-bench (des dizaines de Mo), l'enfant aurait au moins ce pic-là ;
// lancé par ce petit programme sans Qt, il n'hérite que de quelques centaines de Kio.
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char *argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage : kesmar-pic-memoire PROGRAMME [ARGUMENTS…]\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "kesmar-pic-memoire : %s ne se lance pas\n", argv[1]);
        return 127;
    }
    int etat = 0;
    rusage ru{};
    while (wait4(pid, &etat, 0, &ru) < 0)
        if (errno != EINTR) return 127;
    std::printf("%ld\n", ru.ru_maxrss);
    return WIFEXITED(etat) ? WEXITSTATUS(etat) : 128;
}
