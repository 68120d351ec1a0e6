// SPDX-License-Identifier: GPL-3.0-or-later
// Écrivain de l'essai d'arrêt brutal des opérations périodiques : écrit les occurrences dues
// jusqu'à la date donnée, en une écriture, et annonce chaque transaction insérée (un déclencheur
// temporaire, propre à sa connexion, qui ne change rien au fichier) en prenant son temps entre
// deux, pour que le test puisse le tuer entre deux occurrences. « fini » quand l'écriture est validée.
#include "periodiques.h"
#include "sqlite.h"

#include <QDate>

#include <sqlite3.h>

#include <cstdio>

#include <unistd.h>

namespace {

void annoncer(sqlite3_context *ctx, int, sqlite3_value **v) {
    char ligne[64];
    const int n = std::snprintf(ligne, sizeof ligne, "insérée %lld\n", static_cast<long long>(sqlite3_value_int64(v[0])));
    if (::write(STDOUT_FILENO, ligne, static_cast<size_t>(n)) != n) _exit(3);
    ::usleep(1500);
    sqlite3_result_null(ctx);
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage : periodiques_ecrivain FICHIER JUSQUA\n");
        return 2;
    }
    try {
        kesmar::Base base(QString::fromLocal8Bit(argv[1]));
        sqlite3_create_function(base.handle(), "annoncer", 1, SQLITE_UTF8, nullptr, annoncer, nullptr, nullptr);
        base.executer(QStringLiteral("CREATE TEMP TRIGGER annonce AFTER INSERT ON main.Transactions "
                                     "BEGIN SELECT annoncer(NEW.IndexTransaction); END"));
        const QDate jusqua = QDate::fromString(QString::fromLatin1(argv[2]), QStringLiteral("yyyy-MM-dd"));
        std::vector<kesmar::Choix> choix;
        for (const kesmar::Due &d : kesmar::LireDues(base, jusqua)) choix.push_back({d, true});
        const kesmar::BilanDues bilan = kesmar::EnregistrerDues(base, choix);
        std::printf("fini %d\n", bilan.ecrites);
    } catch (const kesmar::ErreurBD &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
