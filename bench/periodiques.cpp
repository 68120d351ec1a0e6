// SPDX-License-Identifier: GPL-3.0-or-later
// Mesure de la recherche des opérations périodiques dues, faite à chaque démarrage : 1 000
// opérations dans une copie de chaque fichier de données. Elle ne lit que leur table ; le
// nombre de transactions ne doit rien y changer. Plancher : les mêmes instructions préparées
// une fois et lues par l'API C, sans calcul de dates.
#include "ajouts.h"
#include "periodiques.h"
#include "sqlite.h"
#include "tablesAnnexes.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kesmar::mesures {

namespace {

constexpr int kOperations = 1000;
const QDate kJour(2025, 1, 15);

// La copie du fichier avec ses 1 000 opérations, faite une fois par fichier.
QString preparer(long long n, const QString &chemin, const QString &dossier) {
    const QString copie = QDir(dossier).filePath(QStringLiteral("periodiques-%1.db").arg(n));
    for (const char *suffixe : {"", "-journal"}) QFile::remove(copie + QLatin1String(suffixe));
    if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
    Base base(copie);
    const Rythme rythmes[] = {{Unite::Mois, 1}, {Unite::Semaine, 2}, {Unite::Mois, 3}, {Unite::Annee, 1}, {Unite::Jour, 7}};
    // Des opérations commencées depuis des années, à jour sauf une ou deux occurrences récentes.
    for (int i = 0; i < kOperations; ++i) {
        Periodique p;
        p.idCompte = 1 + i % 8;
        p.typeTransaction = i % 5 ? QStringLiteral("Retrait") : QStringLiteral("Dépôt");
        p.montant = 10 + i * 1.25;
        p.details = QStringLiteral("Opération périodique %1").arg(i);
        p.rythme = rythmes[i % 5];
        p.ancre = QDate(2015, 1, 1).addDays(i * 3);
        while (p.Occurrence(p.passees + 1).isValid() && p.Occurrence(p.passees) < kJour.addDays(-(i % 40))) ++p.passees;
        AjouterPeriodique(base, p);
    }
    return copie;
}

void lireBrut(sqlite3 *db, sqlite3_stmt *existe, sqlite3_stmt *colonnes, sqlite3_stmt *lignes) {
    long long somme = 0;
    for (sqlite3_stmt *s : {existe, colonnes, lignes}) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_TEXT) somme += sqlite3_column_bytes(s, c);
                else somme += sqlite3_column_int64(s, c) & 1;
            }
        }
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(somme);
}

}  // namespace

void EnregistrerPeriodiques(long long n, const QString &chemin, const QString &dossier) {
    const std::string suffixe = "/" + std::to_string(n);
    auto copie = std::make_shared<QString>();
    const auto fichier = [=] {
        if (copie->isEmpty()) *copie = preparer(n, chemin, dossier);
        return *copie;
    };

    benchmark::RegisterBenchmark(("PeriodiquesDues" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            // La connexion du programme, déjà ouverte au démarrage.
            Base base(fichier());
            base.enregistrerFonctions();
            std::size_t dues = 0;
            for (auto _ : st) dues = LireDues(base, kJour).size();
            st.counters["lignes"] = static_cast<double>(dues);
            st.counters["cible_ms"] = 2;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark(("PeriodiquesDues.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            Base base(fichier());
            sqlite3 *db = base.handle();
            sqlite3_stmt *s[3] = {};
            const char *sql[3] = {
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kesmar_periodiques'",
                "SELECT name FROM pragma_table_info('kesmar_periodiques') ORDER BY cid",
                "SELECT idPeriodique, idCompte, idCategorie, TypeTransaction, MontantTransaction, DetailsTransaction, "
                "UniteRythme, NbUnites, DateAncre, NbPassees, DateFin, NbFin FROM kesmar_periodiques ORDER BY idPeriodique"};
            for (int i = 0; i < 3; ++i)
                if (sqlite3_prepare_v2(db, sql[i], -1, &s[i], nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
            for (auto _ : st) lireBrut(db, s[0], s[1], s[2]);
            for (sqlite3_stmt *x : s) sqlite3_finalize(x);
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace kesmar::mesures
