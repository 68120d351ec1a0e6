// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de l'export au tableur : le fichier écrit en entier (provisoire, fsync, renommage),
// à côté de son plancher (la même requête lue par l'API C, sans rien écrire), et le pic de
// mémoire de « kesmar-base exporter --tableur » dans un processus à part.
#include "ajouts.h"
#include "export.h"
#include "sqlite.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <string>

extern char **environ;

namespace kesmar::mesures {

namespace {

using Horloge = std::chrono::steady_clock;

// Le texte de la requête de l'export, lu tel que le magasin le prépare.
const char *const kSqlExport =
    "SELECT t.IndexTransaction, t.DateTransaction, "
    "(SELECT nom FROM Compte WHERE Compte.id = t.idCompte LIMIT 1), "
    "(SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie LIMIT 1), "
    "t.TypeTransaction, t.MontantTransaction, MontantSigne(t.TypeTransaction, t.MontantTransaction), "
    "t.DetailsTransaction, t.idCompte, t.idCategorie "
    "FROM Transactions AS t ORDER BY t.DateTransaction, t.IndexTransaction";

// Chaque colonne lue comme tout lecteur qui garde les types ; renvoie le nombre de lignes.
long long lireBrut(sqlite3 *db) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, kSqlExport, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    long long n = 0, octets = 0;
    int rc = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: octets += sqlite3_column_int64(s, c) & 1; break;
            case SQLITE_FLOAT: octets += sqlite3_column_double(s, c) > 0; break;
            case SQLITE_TEXT:
                sqlite3_column_text(s, c);
                octets += sqlite3_column_bytes(s, c);
                break;
            default: break;
            }
        }
        ++n;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    benchmark::DoNotOptimize(octets);
    return n;
}

}  // namespace

void EnregistrerExport(long long n, const QString &chemin, const QString &dossier, const QString &programmes) {
    const std::string suffixe = "/" + std::to_string(n);
    const QString sortie = QDir(dossier).filePath(QStringLiteral("export-%1.csv").arg(n));

    benchmark::RegisterBenchmark(("Export" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            Base base(chemin);
            base.enregistrerFonctions();
            long long lignes = 0;
            for (auto _ : st) lignes = ExporterDansFichier(base, FormeExport::Tableur, {}, sortie, true);
            if (lignes != lireBrut(base.handle())) throw std::runtime_error("le plancher ne lit pas les mêmes lignes");
            st.counters["lignes"] = static_cast<double>(lignes);
            st.counters["Mo_fichier"] = static_cast<double>(QFile(sortie).size()) / (1024.0 * 1024.0);
            if (n >= 1000000) st.counters["cible_ms"] = 3000;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
        QFile::remove(sortie);
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark(("Export.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            Base base(chemin);
            base.enregistrerFonctions();
            for (auto _ : st) benchmark::DoNotOptimize(lireBrut(base.handle()));
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // La mémoire de l'outil qui exporte : la même à 10 000 et à 1 000 000 lignes si rien n'est gardé.
    benchmark::RegisterBenchmark(("MemoireExport" + suffixe).c_str(), [=](benchmark::State &st) {
        const QByteArray prog = QFile::encodeName(QDir(programmes).filePath(QStringLiteral("../base/kesmar-base"))),
                         fichier = QFile::encodeName(chemin), out = QFile::encodeName(sortie);
        for (auto _ : st) {
            QFile::remove(sortie);
            char *argv[] = {const_cast<char *>(prog.constData()), const_cast<char *>("exporter"),
                            const_cast<char *>("--tableur"),       const_cast<char *>(fichier.constData()),
                            const_cast<char *>(out.constData()),   nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            const auto debut = Horloge::now();
            pid_t pid = 0;
            const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) {
                st.SkipWithError("kesmar-base ne se lance pas");
                break;
            }
            int etat = 0;
            rusage ru{};
            wait4(pid, &etat, 0, &ru);
            st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
            if (!WIFEXITED(etat) || WEXITSTATUS(etat) != 0) {
                st.SkipWithError("kesmar-base exporter a échoué");
                break;
            }
            st.counters["Mo"] = static_cast<double>(ru.ru_maxrss) / 1024.0;  // ru_maxrss est en Kio
            st.counters["cible_mo"] = 40;
        }
        QFile::remove(sortie);
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
}

}  // namespace kesmar::mesures
