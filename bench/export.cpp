// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de l'export au tableur : le fichier écrit en entier (provisoire, fsync, renommage),
// à côté de son plancher (la même requête lue par l'API C, sans rien écrire), et le pic de
// mémoire de « kesmar-base exporter --tableur » dans un processus à part.
#include "ajouts.h"
#include "export.h"
#include "sqlite.h"
#include "fonctionsSql.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace kesmar::mesures {

namespace {

using Horloge = std::chrono::steady_clock;

// Le texte des requêtes de l'export, tel que le magasin les prépare pour le schéma de kesmar :
// la requête des lignes, et celle d'un nom, faite une fois par id entier rencontré.
const char *const kSqlExport =
    "SELECT t.IndexTransaction, t.DateTransaction, "
    "CASE WHEN typeof(t.idCompte) = 'integer' THEN NULL ELSE (SELECT nom FROM Compte WHERE Compte.id = t.idCompte LIMIT 1) END, "
    "CASE WHEN typeof(t.idCategorie) = 'integer' THEN NULL ELSE (SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie LIMIT 1) END, "
    "t.TypeTransaction, t.MontantTransaction, t.DetailsTransaction, t.idCompte, t.idCategorie "
    "FROM Transactions AS t ORDER BY t.DateTransaction, t.IndexTransaction";
const char *const kSqlNoms[] = {"SELECT nom FROM Compte WHERE Compte.id = ?1 LIMIT 1",
                                "SELECT nom FROM Categorie WHERE Categorie.id = ?1 LIMIT 1"};

sqlite3_stmt *preparer(sqlite3 *db, const char *sql) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return s;
}

// Chaque colonne lue comme tout lecteur qui garde les types ; renvoie le nombre de lignes.
long long lireBrut(sqlite3 *db) {
    sqlite3_stmt *s = preparer(db, kSqlExport);
    sqlite3_stmt *noms[] = {preparer(db, kSqlNoms[0]), preparer(db, kSqlNoms[1])};
    std::unordered_set<long long> vus[2];
    long long n = 0, octets = 0;
    int rc = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int c = 0; c < 9; ++c) {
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
        for (int k = 0; k < 2; ++k) {
            if (sqlite3_column_type(s, 7 + k) != SQLITE_INTEGER) continue;
            const long long id = sqlite3_column_int64(s, 7 + k);
            if (!vus[k].insert(id).second) continue;
            sqlite3_bind_int64(noms[k], 1, id);
            if (sqlite3_step(noms[k]) == SQLITE_ROW) octets += sqlite3_column_bytes(noms[k], 0);
            sqlite3_reset(noms[k]);
        }
        ++n;
    }
    sqlite3_finalize(s);
    for (sqlite3_stmt *x : noms) sqlite3_finalize(x);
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
            EnregistrerFonctions(base);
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
            EnregistrerFonctions(base);
            for (auto _ : st) benchmark::DoNotOptimize(lireBrut(base.handle()));
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // La mémoire de l'outil qui exporte : la même à 10 000 et à 1 000 000 lignes si rien n'est gardé.
    benchmark::RegisterBenchmark(("MemoireExport" + suffixe).c_str(), [=](benchmark::State &st) {
        const QString outil = QDir(programmes).filePath(QStringLiteral("../base/kesmar-base"));
        for (auto _ : st) {
            QFile::remove(sortie);
            const auto debut = Horloge::now();
            try {
                st.counters["Mo"] = PicMemoireMo(programmes, {outil, QStringLiteral("exporter"),
                                                              QStringLiteral("--tableur"), chemin, sortie});
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
                break;
            }
            st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
            st.counters["cible_mo"] = 40;
        }
        QFile::remove(sortie);
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(1);
}

}  // namespace kesmar::mesures
