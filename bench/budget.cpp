// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures du budget : la fenêtre ouverte et montrée (le mois lu, le tableau rempli, peint),
// puis relue comme après une écriture, à côté du plancher (la requête du mois lue par l'API C).
#include "ajouts.h"
#include "budgets.h"
#include "donnees.h"
#include "fonctionsSql.h"
#include "frmBudget.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace kesmar::mesures {

namespace {

// Le jour des mesures : décembre de la dernière année pleine, à mi-mois (« à ce rythme » calculé).
const QDate kJour(kAnneeListee, 12, 15);

class BoitesNotees : public BoitesMessages {
public:
    QString erreur;
    void Afficher(QWidget *, Icone, const QString &, const QString &texte) override { erreur = texte; }
    bool DemanderOuiNon(QWidget *, const QString &, const QString &) override { return false; }
};

// La copie du fichier avec un budget pour chaque catégorie, un mois propre et un compte exclu.
QString preparer(long long n, const QString &chemin, const QString &dossier) {
    const QString copie = QDir(dossier).filePath(QStringLiteral("budget-%1.db").arg(n));
    for (const char *suffixe : {"", "-journal"}) QFile::remove(copie + QLatin1String(suffixe));
    if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
    ModBD bd(copie);
    if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
    for (const Entree &c : bd.LireCategories())
        DefinirBudget(bd, c.id, 1000000 + c.id * 250000, c.nom == QLatin1String("Salaire") ? SensBudget::Revenu : SensBudget::Depense,
                      MoisDe(kAnneeListee - 1, 1), false);
    DefinirBudget(bd, std::nullopt, 500000, SensBudget::Depense, MoisDe(kAnneeListee - 1, 1), false);
    DefinirBudget(bd, 1, 9000000, SensBudget::Depense, MoisDe(kJour), true);
    ExclureComptesDuBudget(bd, {8});
    return copie;
}

// La requête du mois telle que le module de données la prépare (un compte exclu), lue par l'API C.
long long plancher(sqlite3 *db) {
    static const char *const sql =
        "SELECT DateTransaction, idCategorie, "
        "SUM(CASE WHEN TypeTransaction = 'Dépôt' THEN DixMilliemes(MontantTransaction) END), "
        "SUM(CASE WHEN TypeTransaction = 'Retrait' THEN DixMilliemes(MontantTransaction) END), "
        "SUM(TypeTransaction IN ('Dépôt', 'Retrait') AND DixMilliemes(MontantTransaction) IS NOT NULL) "
        "FROM Transactions AS t WHERE DateTransaction >= ?1 AND DateTransaction < ?2 AND NOT EXISTS "
        "(SELECT 1 FROM kesmar_budgets_exclus AS e WHERE e.idCompte = t.idCompte) GROUP BY DateTransaction, idCategorie";
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    const QByteArray debut = TexteMoisIso(MoisDe(kJour)).toUtf8(), fin = TexteMoisIso(MoisDe(kJour) + 1).toUtf8();
    sqlite3_bind_text(s, 1, debut.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, fin.constData(), -1, SQLITE_TRANSIENT);
    long long somme = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) somme += sqlite3_column_int64(s, 3) - sqlite3_column_int64(s, 2);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    return somme;
}

}  // namespace

void EnregistrerBudget(long long n, const QString &chemin, const QString &dossier) {
    const std::string suffixe = "/" + std::to_string(n);
    auto copie = std::make_shared<QString>();
    const auto fichier = [=] {
        if (copie->isEmpty()) *copie = preparer(n, chemin, dossier);
        return *copie;
    };

    // Ouvrir : la fenêtre faite, montrée (sa première lecture), relue une fois, peinte.
    benchmark::RegisterBenchmark(("BudgetOuvrir" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(fichier());
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesNotees boites;
            bool lueParIndex = false;
            for (auto _ : st) {
                frmBudget fenetre(bd, boites, {}, kJour);
                fenetre.show();
                fenetre.Actualiser();
                benchmark::DoNotOptimize(fenetre.grab());
                lueParIndex = fenetre.chiffres().parIndex;
            }
            if (!boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
            if (!lueParIndex) throw std::runtime_error("le mois n'est pas lu par l'index des dates");
            st.counters["cible_ms"] = 50;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // Relire après une écriture : la fenêtre ouverte relit le mois et se repeint.
    benchmark::RegisterBenchmark(("BudgetActualiser" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(fichier());
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesNotees boites;
            frmBudget fenetre(bd, boites, {}, kJour);
            fenetre.show();
            QCoreApplication::processEvents();
            {
                Base brute(fichier());
                EnregistrerFonctions(brute);
                const std::int64_t net = plancher(brute.handle());
                std::int64_t lu = fenetre.chiffres().depenses.realise - fenetre.chiffres().revenus.realise;
                if (net != lu) throw std::runtime_error("le plancher ne lit pas les mêmes montants");
            }
            for (auto _ : st) {
                fenetre.Actualiser();
                benchmark::DoNotOptimize(fenetre.grab());
            }
            if (!boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
            st.counters["cible_ms"] = 50;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // L'onglet « Année » : douze mois lus d'une requête, le tableau rempli et peint.
    benchmark::RegisterBenchmark(("BudgetAnnee" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(fichier());
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesNotees boites;
            frmBudget fenetre(bd, boites, {}, kJour);
            fenetre.show();
            fenetre.tabBudget->setCurrentIndex(1);
            QCoreApplication::processEvents();
            for (auto _ : st) {
                fenetre.Actualiser();  // l'onglet montré : l'année relue avec le mois
                benchmark::DoNotOptimize(fenetre.grab());
            }
            if (!boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark(("BudgetActualiser.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            Base brute(fichier());
            EnregistrerFonctions(brute);
            for (auto _ : st) benchmark::DoNotOptimize(plancher(brute.handle()));
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace kesmar::mesures
