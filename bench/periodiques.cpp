// SPDX-License-Identifier: GPL-3.0-or-later
// Mesure de la recherche des opérations périodiques dues, faite à chaque démarrage : 1 000
// opérations dans une copie de chaque fichier de données. Elle ne lit que leur table ; le
// nombre de transactions ne doit rien y changer. Chaque mesure part d'une connexion comme celle
// du programme au démarrage (ouverte, schéma lu) : la préparation des instructions et la
// lecture des pages de la table en font partie, comme au démarrage. Plancher : les mêmes
// instructions préparées et lues par l'API C, sans calcul de dates.
#include "ajouts.h"
#include "periodiques.h"
#include "sqlite.h"
#include "tablesAnnexes.h"
#include "fonctionsSql.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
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

// Ce que le programme a déjà au moment du contrôle : sa connexion ouverte et le schéma lu (la
// fenêtre principale a lu le fichier), mais aucune instruction du contrôle préparée et aucune
// page de la table des opérations lue. Hors de la mesure.
std::unique_ptr<Base> connexionDuDemarrage(const QString &fichier) {
    auto base = std::make_unique<Base>(fichier);
    EnregistrerFonctions(*base);
    Instruction(*base, QStringLiteral("SELECT count(*) FROM Compte")).executer();
    return base;
}

// Les mêmes instructions que le contrôle, préparées et lues par l'API C, sans calcul de dates.
void lireBrut(sqlite3 *db) {
    static const char *const sql[] = {
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
        "SELECT name FROM pragma_table_info('kesmar_periodiques') ORDER BY cid",
        "SELECT idPeriodique, TypeTransaction, MontantTransaction, UniteRythme, NbUnites, DateAncre, NbPassees, "
        "DateFin, NbFin FROM kesmar_periodiques ORDER BY idPeriodique"};
    long long somme = 0;
    for (const char *texte : sql) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, texte, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_bind_text(s, 1, "kesmar_periodiques", -1, SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                sqlite3_value *v = sqlite3_column_value(s, c);
                if (sqlite3_value_type(v) == SQLITE_TEXT) somme += sqlite3_value_bytes(v);
                else somme += sqlite3_value_int64(v) & 1;
            }
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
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
            std::size_t dues = 0;
            for (auto _ : st) {
                st.PauseTiming();
                auto base = connexionDuDemarrage(fichier());
                st.ResumeTiming();
                dues = LireDues(*base, kJour).size();
                st.PauseTiming();
                base.reset();
                st.ResumeTiming();
            }
            st.counters["lignes"] = static_cast<double>(dues);
            st.counters["cible_ms"] = 2;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark(("PeriodiquesDues.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            for (auto _ : st) {
                st.PauseTiming();
                auto base = connexionDuDemarrage(fichier());
                st.ResumeTiming();
                lireBrut(base->handle());
                st.PauseTiming();
                base.reset();
                st.ResumeTiming();
            }
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace kesmar::mesures
