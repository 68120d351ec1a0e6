// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de la fenêtre « Rapprocher un compte » sur le compte le plus chargé : son ouverture
// (lecture du compte, liste remplie, fenêtre montrée) quand un dixième des lignes du fichier
// n'est pas encore rapproché, et une coche (les quatre chiffres tenus à jour, sans requête).
// Plancher de l'ouverture : les requêtes de la lecture du compte (même texte, même lecture),
// par l'API C sur la même connexion, chaque colonne lue avec son type, sans liste ni fenêtre.
#include "ajouts.h"
#include "boites.h"
#include "donnees.h"
#include "frmRapprochement.h"
#include "rapprochement.h"
#include "tablesAnnexes.h"
#include "fonctionsSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesmar::mesures {

namespace {

using Horloge = std::chrono::steady_clock;

// Stands in for the message boxes so that nothing waits for a click during a measurement. The last
// text shown with an icon other than Information stays in erreur, which is never cleared here; the
// benchmarks read it to turn a box into an exception.
class BoitesMuettes : public BoitesMessages {
public:
    QString erreur;
    void Afficher(QWidget *, Icone icone, const QString &, const QString &texte) override {
        if (icone != Icone::Information) erreur = texte;
    }
    // Every yes/no question gets "no" at once, without being recorded in erreur.
    bool DemanderOuiNon(QWidget *, const QString &, const QString &) override { return false; }
};

// Une copie du fichier où toutes les lignes du compte mesuré sont rapprochées (un rapprochement
// équilibré), sauf les n/10 plus récentes.
QString copieRapprochee(long long n, const QString &chemin, const QString &dossier) {
    const QString copie = QDir(dossier).filePath(QStringLiteral("rapprochement-%1.db").arg(n));
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. The side files go too:
    // SQLite could otherwise apply a journal or WAL left by the previous copy to the new file.
    for (const char *suffixe : {"", "-journal", "-wal", "-shm"}) QFile::remove(copie + QLatin1String(suffixe));
    if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
    Base base(copie);
    // MontantSigne, called by the second INSERT below, is not built into SQLite and must be
    // registered on this connection before that statement runs.
    EnregistrerFonctions(base);
    TransactionBD tr(base);
    AssurerTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_pointage")));
    AssurerTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_rapprochement")));
    const QString compte = QString::number(kCompteMesure);
    // Marks the oldest rows of the account. With n = 1000 and 300 rows in the account, LIMIT is
    // 300 - 100 = 200, so the 100 most recent stay unmarked. With 50 rows, max(0, -50) gives 0 and
    // nothing is marked; without max, SQLite would read the negative LIMIT as "no limit" and mark
    // them all.
    base.executer(QStringLiteral("INSERT INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                 "SELECT IndexTransaction, 1 FROM Transactions WHERE idCompte = %1 "
                                 "ORDER BY DateTransaction, IndexTransaction "
                                 "LIMIT max(0, (SELECT COUNT(*) FROM Transactions WHERE idCompte = %1) - %2)")
                      .arg(compte)
                      .arg(n / 10));
    // Must follow the INSERT above, whose marks it sums, and its id 1 is the idRapprochement they
    // carry. The starting balance is 0 and the statement balance is the sum of the marked amounts,
    // which is what makes it balanced. SUM over no rows is NULL, hence coalesce.
    base.executer(QStringLiteral("INSERT INTO kesmar_rapprochement (id, idCompte, DateReleve, SoldeReleve, SoldeDepart, "
                                 "FaitLe, Equilibre) SELECT 1, %1, '2000-01-01', "
                                 "coalesce(SUM(MontantSigne(t.TypeTransaction, t.MontantTransaction)), 0), 0, "
                                 "'2000-01-01 00:00:00', 1 FROM kesmar_pointage p JOIN Transactions t "
                                 "ON t.IndexTransaction = p.IndexTransaction")
                      .arg(compte));
    tr.valider();
    return copie;
}


// The caller owns the returned statement and must finalize it. A failure throws with SQLite's own
// message.
sqlite3_stmt *preparer(sqlite3 *db, const char *sql) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return s;
}

// Chaque colonne lue comme tout lecteur qui garde les types ; rend le nombre de lignes.
long long lireTout(sqlite3_stmt *s, std::initializer_list<int> textes, long long &octets) {
    long long lignes = 0;
    const int n = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++lignes;
        for (int k = 0; k < n; ++k) {
            // The type is asked for before any value is read, since a conversion could change it.
            // Text is fetched only for the column indices in textes; other text columns stop at
            // the type test. Everything else is read as an integer, NULL counting as 0, so octets
            // is only a sink for the values and not a true size.
            if (sqlite3_column_type(s, k) == SQLITE_TEXT) {
                for (const int t : textes)
                    if (t == k) {
                        // Reading the text first puts the value in UTF-8, so the byte count that
                        // follows refers to that form.
                        sqlite3_column_text(s, k);
                        octets += sqlite3_column_bytes(s, k);
                    }
            } else {
                octets += sqlite3_column_int64(s, k);
            }
        }
    }
    // Makes the statement ready for the next iteration; a reset keeps the bound parameters.
    sqlite3_reset(s);
    return lignes;
}

// Les requêtes de LirePointage pour un compte qui a des rapprochements et des coches ; la
// borne du troisième passage (la plus ancienne date non rapprochée) est donnée. Rend le nombre
// de lignes listées.
class PlancherRapprochement {
public:
    PlancherRapprochement(sqlite3 *db, QByteArray premiereDate) : db_(db), premiere_(std::move(premiereDate)) {
        debut_ = preparer(db, "BEGIN");
        fin_ = preparer(db, "COMMIT");
        rapprochements_ = preparer(db, "SELECT id, idCompte, DateReleve, SoldeReleve, SoldeDepart, FaitLe, Equilibre "
                                       "FROM kesmar_rapprochement WHERE idCompte = ? ORDER BY id");
        marques_ = preparer(db, "SELECT IndexTransaction, idRapprochement FROM kesmar_pointage WHERE "
                                "idRapprochement IN (SELECT id FROM kesmar_rapprochement WHERE idCompte = ?1)");
        sommes_ = preparer(db, "SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction "
                               "FROM Transactions WHERE idCompte = ?1");
        // A row is kept when its mark is missing or leads to no reconciliation of this account:
        // r.id is then NULL. A row marked with reconciliation 1 finds r and drops out. The last
        // column still tells whether a mark exists. The ?2 bound spares reading older rows, and is
        // right only if none of them is unreconciled.
        lignes_ = preparer(db, "SELECT t.IndexTransaction, t.DateTransaction, t.DetailsTransaction, t.TypeTransaction, "
                               "t.MontantTransaction, p.IndexTransaction IS NOT NULL FROM Transactions t LEFT JOIN "
                               "kesmar_pointage p ON p.IndexTransaction = t.IndexTransaction LEFT JOIN "
                               "kesmar_rapprochement r ON r.id = p.idRapprochement AND r.idCompte = ?1 WHERE "
                               "t.idCompte = ?1 AND t.DateTransaction >= ?2 AND r.id IS NULL "
                               "ORDER BY t.DateTransaction COLLATE BINARY, t.IndexTransaction");
        // Table absente du fichier mesuré : la lecture ne la lit pas non plus.
        if (sqlite3_prepare_v2(db, "SELECT DateReleve, SoldeReleve FROM kesmar_releve_attendu WHERE idCompte = ?", -1,
                               &attendu_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(attendu_);
            // A null attendu_ is the signal for the binding loop and for lire() to skip this
            // query; unlike in preparer, a failure here is not an error.
            attendu_ = nullptr;
        }
        // Parameter 1 is the account in each of these queries. BEGIN and COMMIT take no parameter
        // and are left out. Binding once is enough, as the bindings survive the resets.
        for (sqlite3_stmt *s : {rapprochements_, marques_, sommes_, lignes_, attendu_})
            if (s) sqlite3_bind_int(s, 1, kCompteMesure);
        // SQLITE_STATIC means SQLite keeps the pointer without copying, so the bytes must stay
        // unchanged as long as the statement uses them. That is why the date is held in the member
        // premiere_.
        sqlite3_bind_text(lignes_, 2, premiere_.constData(), static_cast<int>(premiere_.size()), SQLITE_STATIC);
    }
    ~PlancherRapprochement() {
        // Finalizing a null statement does nothing, so attendu_ needs no test. This must happen
        // before the connection closes.
        for (sqlite3_stmt *s : {debut_, fin_, rapprochements_, marques_, sommes_, lignes_, attendu_}) sqlite3_finalize(s);
    }
    // A copy would finalize the same statements a second time.
    PlancherRapprochement(const PlancherRapprochement &) = delete;
    PlancherRapprochement &operator=(const PlancherRapprochement &) = delete;

    // One pass over the account, with all the reads inside a single transaction, returning the row
    // count of lignes_. The index lists name the text columns to fetch: {2, 5} is DateReleve and
    // FaitLe, {1, 2, 3} the date, details and type of a listed row.
    long long lire() {
        long long octets = 0;
        sqlite3_step(debut_);
        sqlite3_reset(debut_);
        lireTout(rapprochements_, {2, 5}, octets);
        lireTout(marques_, {}, octets);
        lireTout(sommes_, {1, 2}, octets);
        const long long n = lireTout(lignes_, {1, 2, 3}, octets);
        if (attendu_) lireTout(attendu_, {0}, octets);
        if (sqlite3_step(fin_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(fin_);
        // Keeps the compiler from discarding reads whose result nobody uses.
        benchmark::DoNotOptimize(octets);
        return n;
    }

private:
    sqlite3 *db_;
    QByteArray premiere_;
    // The initializer applies to attendu_ alone; the constructor body assigns the others.
    sqlite3_stmt *debut_, *fin_, *rapprochements_, *marques_, *sommes_, *lignes_, *attendu_ = nullptr;
};

}  // namespace

// Registers four benchmarks for one file. The lambdas run after this function has returned, so
// they capture the parameters by value. Each call rebuilds the copy under the same path, so no
// benchmark sees the state left by another.
void EnregistrerRapprochement(long long n, const QString &chemin, const QString &dossier) {
    const std::string suffixe = "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("RapprochementOuverture" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(copieRapprochee(n, chemin, dossier));
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesMuettes boites;
            int lignes = 0;
            {
                // Une première fenêtre hors mesure : ce que Qt fait une fois par processus (polices,
                // style) et les pages du fichier dans la connexion, comme pour le plancher.
                frmRapprochement premiere(bd, boites, kCompteMesure, [] {});
                // The result is not tested here, but an error box leaves its text in the shared
                // boites and stops the first measured iteration.
                premiere.Form_Load();
                premiere.show();
                QCoreApplication::processEvents();
            }
            for (auto _ : st) {
                const auto debut = Horloge::now();
                frmRapprochement fenetre(bd, boites, kCompteMesure, [] {});
                const bool ok = fenetre.Form_Load();
                fenetre.show();
                QCoreApplication::processEvents();
                // The time is taken before the checks and before fenetre is destroyed at the end
                // of the iteration, so closing the window is not counted.
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                if (!ok || !boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
                lignes = fenetre.modele()->rowCount();
            }
            st.counters["lignes"] = lignes;
            if (n >= 1000000) st.counters["rapport_max"] = 1.3;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseManualTime();

    // La lecture du compte seule, pour voir où va le temps (pour information).
    benchmark::RegisterBenchmark(("RapprochementLecture" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(copieRapprochee(n, chemin, dossier));
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            std::size_t lignes = 0;
            for (auto _ : st) lignes = LirePointage(bd.base(), kCompteMesure).lignes.size();
            st.counters["lignes"] = static_cast<double>(lignes);
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark(("RapprochementOuverture.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(copieRapprochee(n, chemin, dossier));
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            // This read supplies the date bound and the expected row count, and also brings the
            // file's pages into the connection before timing. The emptiness test must come before
            // front(), which is undefined on an empty list.
            const EtatPointage etat = LirePointage(bd.base(), kCompteMesure);
            if (etat.lignes.empty() || etat.rapprochements.empty()) throw std::runtime_error("rien à rapprocher");
            // The first row's date serves as the oldest one, which relies on etat.lignes being in
            // ascending date order. Declared after bd, plancher is destroyed first, so its
            // statements are finalized while the connection is still open.
            PlancherRapprochement plancher(bd.base().handle(), etat.lignes.front().date.versTexte().toUtf8());
            long long lignes = 0;
            for (auto _ : st) lignes = plancher.lire();
            // Compared once, outside the timed loop: a floor that lists a different number of rows
            // would not be measuring the same work.
            if (lignes != static_cast<long long>(etat.lignes.size()))
                throw std::runtime_error("le plancher ne trouve pas les mêmes lignes");
            st.counters["lignes"] = static_cast<double>(lignes);
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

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
            // Besides having nothing to tick, zero rows would make the modulo below divide by
            // zero.
            if (lignes == 0) throw std::runtime_error("aucune ligne à cocher");
            int r = 0;
            for (auto _ : st) {
                const auto debut = Horloge::now();
                fenetre.modele()->basculer(r);
                QCoreApplication::processEvents();  // les quatre chiffres repeints
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                // Jumps around the list instead of ticking neighbouring rows. With 100 rows, r
                // goes 0, 19, 38, 57 and so on; 7919 is prime, so every row is visited before any
                // repeats unless the row count is a multiple of 7919.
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
