// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de la fenêtre « Rapprocher un compte » sur le compte le plus chargé : son ouverture
// (lecture du compte, liste remplie, fenêtre montrée) quand un dixième des lignes du fichier
// n'est pas encore rapproché, et une coche (les quatre chiffres tenus à jour, sans requête).
#include "ajouts.h"
#include "boites.h"
#include "donnees.h"
#include "frmRapprochement.h"
#include "tablesAnnexes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace kesmar::mesures {

namespace {

using Horloge = std::chrono::steady_clock;

// Keeps a benchmark from stopping on a dialog: no box opens and every question gets an immediate
// no. Anything other than an information message is remembered, so the benchmark can report it as
// its own failure.
class BoitesMuettes : public BoitesMessages {
public:
    // Holds the latest text only and is never emptied here, so once an error has come it still
    // shows at the next check.
    QString erreur;
    void Afficher(QWidget *, Icone icone, const QString &, const QString &texte) override {
        if (icone != Icone::Information) erreur = texte;
    }
    bool DemanderOuiNon(QWidget *, const QString &, const QString &) override { return false; }
};

// Une copie du fichier où toutes les lignes du compte mesuré sont rapprochées (un rapprochement
// équilibré), sauf les n/10 plus récentes.
QString copieRapprochee(long long n, const QString &chemin, const QString &dossier) {
    const QString copie = QDir(dossier).filePath(QStringLiteral("rapprochement-%1.db").arg(n));
    // QFile::copy refuses to overwrite, and both benchmarks ask for the same name, so the old copy
    // goes first. Its side files go too: SQLite could otherwise apply a leftover journal to the
    // new database.
    for (const char *suffixe : {"", "-journal", "-wal", "-shm"}) QFile::remove(copie + QLatin1String(suffixe));
    if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
    Base base(copie);
    base.enregistrerFonctions();
    // Groups the table creation and both fills into one write, kept only if valider() is reached.
    TransactionBD tr(base);
    AssurerTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_pointage")));
    AssurerTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_rapprochement")));
    const QString compte = QString::number(kCompteMesure);
    // n / 10 is a share of the whole file, not of the account: with n = 1000000 and 300000 lines
    // in the account, the 200000 oldest are marked and 100000 stay open. SQLite reads a negative
    // LIMIT as no limit, so without max(0, …) a small account would be marked entirely.
    base.executer(QStringLiteral("INSERT INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                 "SELECT IndexTransaction, 1 FROM Transactions WHERE idCompte = %1 "
                                 "ORDER BY DateTransaction, IndexTransaction "
                                 "LIMIT max(0, (SELECT COUNT(*) FROM Transactions WHERE idCompte = %1) - %2)")
                      .arg(compte)
                      .arg(n / 10));
    // The statement balance is the signed sum of the lines just marked and the starting balance is
    // 0, so the reconciliation balances by construction. Its id 1 is the one given to those lines
    // above; coalesce gives 0 when none was marked.
    base.executer(QStringLiteral("INSERT INTO kesmar_rapprochement (id, idCompte, DateReleve, SoldeReleve, SoldeDepart, "
                                 "FaitLe, Equilibre) SELECT 1, %1, '2000-01-01', "
                                 "coalesce(SUM(MontantSigne(t.TypeTransaction, t.MontantTransaction)), 0), 0, "
                                 "'2000-01-01 00:00:00', 1 FROM kesmar_pointage p JOIN Transactions t "
                                 "ON t.IndexTransaction = p.IndexTransaction")
                      .arg(compte));
    tr.valider();
    return copie;
}

}  // namespace

// Only registers: the work runs later, once this function has returned, hence the captures by
// value.
void EnregistrerRapprochement(long long n, const QString &chemin, const QString &dossier) {
    const std::string suffixe = "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("RapprochementOuverture" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(copieRapprochee(n, chemin, dossier));
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesMuettes boites;
            int lignes = 0;
            for (auto _ : st) {
                const auto debut = Horloge::now();
                // Built anew at each pass and destroyed after the time is noted, so closing is not
                // measured.
                frmRapprochement fenetre(bd, boites, kCompteMesure, [] {});
                const bool ok = fenetre.Form_Load();
                fenetre.show();
                // show() leaves painting to the event loop; without this call the time would stop
                // before the window is drawn.
                QCoreApplication::processEvents();
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                if (!ok || !boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
                lignes = fenetre.modele()->rowCount();
            }
            st.counters["lignes"] = lignes;
            if (n >= 1000000) st.counters["cible_ms"] = 300;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseManualTime();

    benchmark::RegisterBenchmark(("RapprochementCoche" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(copieRapprochee(n, chemin, dossier));
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesMuettes boites;
            frmRapprochement fenetre(bd, boites, kCompteMesure, [] {});
            if (!fenetre.Form_Load()) throw std::runtime_error(boites.erreur.toStdString());
            fenetre.show();
            QCoreApplication::processEvents();
            const int lignes = fenetre.modele()->rowCount();
            // Also protects the modulo below from a division by zero.
            if (lignes == 0) throw std::runtime_error("aucune ligne à cocher");
            int r = 0;
            for (auto _ : st) {
                const auto debut = Horloge::now();
                fenetre.modele()->basculer(r);
                QCoreApplication::processEvents();  // les quatre chiffres repeints
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                // 7919 is prime, so unless the row count is a multiple of it every row is visited
                // before one comes back. With 10000 rows: 0, 7919, 5838, 3757…
                r = (r + 7919) % lignes;
            }
            st.counters["lignes"] = lignes;
            if (n >= 1000000) st.counters["cible_ms"] = 16;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace kesmar::mesures
