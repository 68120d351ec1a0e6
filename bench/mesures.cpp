// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-bench --donnees=DOSSIER [options de Google Benchmark]
// Chaque mesure du module de données a son plancher : les mêmes instructions SQL,
// préparées une fois et lues directement par l'API C de SQLite, sur les mêmes colonnes.
// Le rapport des deux dit ce que coûte notre couche.
#include "ajouts.h"
#include "boites.h"
#include "donnees.h"
#include "frmKesmar.h"
#include "frmTransactions.h"
#include "modBD.h"
#include "modeleTransactions.h"
#include "sqlite.h"
#include "fonctionsSql.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLocale>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kesmar;
using namespace kesmar::mesures;

namespace {

// Set once by main from --donnees= before anything is registered. It is also a place to write: the
// working copies for the insert measures and memoire.txt land there, so a read-only folder makes
// those measures fail.
QString gDossier;         // les fichiers générés
QString gProgrammeMemoire;  // kesmar-memoire, à côté de ce programme

// ---------------------------------------------------------------- plancher : l'API C seule

struct Finaliser {
    // Lets unique_ptr own a statement, so one that was prepared is finalized on every way out,
    // including when a later prepare in the same constructor throws.
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Brute = std::unique_ptr<sqlite3_stmt, Finaliser>;

// Throws with SQLite's own message when the text does not compile, for example when a table is
// absent. The length passed is the UTF-8 byte count, not the number of characters: the accented
// 'Dépôt' takes 7 bytes for 5 letters.
Brute preparer(sqlite3 *db, const QString &sql) {
    sqlite3_stmt *s = nullptr;
    const QByteArray t = sql.toUtf8();
    if (sqlite3_prepare_v2(db, t.constData(), static_cast<int>(t.size()), &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return Brute(s);
}

// Steps once and throws on any result other than the expected one, with a single tolerance: a
// caller waiting for a row may get SQLITE_DONE instead. That is how an account without any dated
// transaction gets through ResumeBrut::lire. The caller must reset the statement afterwards.
void avancer(sqlite3 *db, sqlite3_stmt *s, int attendu) {
    const int rc = sqlite3_step(s);
    if (rc != attendu && !(attendu == SQLITE_ROW && rc == SQLITE_DONE)) throw std::runtime_error(sqlite3_errmsg(db));
}

// Une connexion comme celle du programme (mêmes fonctions SQL), lue sans notre couche.
struct ConnexionBrute {
    explicit ConnexionBrute(const QString &chemin) : base(chemin) { EnregistrerFonctions(base); }
    // The handle is borrowed and lives only as long as this object. Callers declare the connection
    // before the readers built on it, so that C++ destroys the readers first and their statements
    // are finalized before the base goes away.
    sqlite3 *db() const { return base.handle(); }
    Base base;
};

// Les requêtes du panneau, mêmes textes que le module de données.
class ResumeBrut {
public:
    // Everything is prepared here, once, so lire() pays only for execution. The account number is
    // put into the text rather than bound, which ties one object to one account; being an int, it
    // needs no quoting.
    ResumeBrut(sqlite3 *db, int idCompte) : db_(db) {
        const QString id = QString::number(idCompte);
        depots_ = preparer(db, QStringLiteral("Select SUM(MontantTransaction) From Transactions "
                                              "Where TypeTransaction = 'Dépôt' AND idCompte = ") + id);
        retraits_ = preparer(db, QStringLiteral("Select SUM(MontantTransaction) From Transactions "
                                                "Where TypeTransaction = 'Retrait' AND idCompte = ") + id);
        nbDepots_ = preparer(db, QStringLiteral("Select COUNT(*) From Transactions "
                                                "Where TypeTransaction = 'Dépôt' AND idCompte = ") + id);
        nbRetraits_ = preparer(db, QStringLiteral("Select COUNT(*) From Transactions "
                                                  "Where TypeTransaction = 'Retrait' AND idCompte = ") + id);
        tousDepots_ = preparer(db, QStringLiteral("Select SUM(MontantTransaction) From Transactions Where "
                                                  "TypeTransaction = 'Dépôt'"));
        tousRetraits_ = preparer(db, QStringLiteral("Select SUM(MontantTransaction) From Transactions Where "
                                                    "TypeTransaction = 'Retrait'"));
        premiere_ = preparer(db, QStringLiteral("Select DateTransaction From Transactions Where idCompte = ") + id +
                                     QStringLiteral(" AND DateTransaction IS NOT NULL ORDER BY DateTransaction"));
        debut_ = preparer(db, QStringLiteral("BEGIN"));
        fin_ = preparer(db, QStringLiteral("COMMIT"));
    }

    // Comme le module de données : les requêtes dans une transaction de lecture,
    // chacune remise à zéro dès sa valeur lue.
    Totaux lire() {
        // BEGIN opens one read transaction around the seven queries, so all the figures come from
        // the same state of the file and the lock is not taken and released for each of them.
        executer(debut_.get());
        Totaux t;
        t.totalDepots = somme(depots_.get());
        t.totalRetraits = somme(retraits_.get());
        t.totalRestant = VersMonnaie(t.totalDepots - t.totalRetraits);
        t.nbDepots = nombre(nbDepots_.get());
        t.nbRetraits = nombre(nbRetraits_.get());
        t.totalDesComptes = somme(tousDepots_.get()) - somme(tousRetraits_.get());
        sqlite3_stmt *p = premiere_.get();
        // The query has no LIMIT: it is ordered by date and only its first row is stepped to,
        // which is the oldest one. With no row at all, the column reads as a null pointer and the
        // date becomes kDateVide.
        avancer(db_, p, SQLITE_ROW);
        const auto *texte = reinterpret_cast<const char *>(sqlite3_column_text(p, 0));
        t.datePremiereTransaction = texte ? QString::fromUtf8(texte, sqlite3_column_bytes(p, 0)) : kDateVide;
        // The text has to be copied into the QString before this reset, since the pointer SQLite
        // returned dies with it. The reset must in turn come before COMMIT: a statement stopped on
        // its first row stays active and would keep the read lock.
        sqlite3_reset(p);
        executer(fin_.get());
        return t;
    }

private:
    void executer(sqlite3_stmt *s) {
        avancer(db_, s, SQLITE_DONE);
        sqlite3_reset(s);
    }
    double somme(sqlite3_stmt *s) {
        avancer(db_, s, SQLITE_ROW);
        // SUM over no rows gives NULL, not zero, so an account with no withdrawals yields 0.0 here
        // and its remaining amount is simply its deposits.
        const double v = sqlite3_column_type(s, 0) == SQLITE_NULL ? 0.0 : sqlite3_column_double(s, 0);
        sqlite3_reset(s);
        return v;
    }
    int nombre(sqlite3_stmt *s) {
        avancer(db_, s, SQLITE_ROW);
        const int v = static_cast<int>(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
        return v;
    }
    sqlite3 *db_;
    Brute depots_, retraits_, nbDepots_, nbRetraits_, tousDepots_, tousRetraits_, premiere_, debut_, fin_;
};

// Les années, mêmes requêtes que le module de données : on descend d'année en année
// dans l'index des dates (une recherche par année).
class AnneesBrutes {
public:
    // The two statements differ only in their upper bound. SQLite sorts numbers before text and
    // text before blobs, so comparing with a blob literal lets every text date through, and MAX
    // starts from the greatest one. The second statement then takes the bound computed from the
    // previous answer.
    explicit AnneesBrutes(sqlite3 *db)
        : db_(db),
          premiere_(preparer(db, QStringLiteral("Select MAX(DateTransaction) From Transactions "
                                                "Where DateTransaction < X''"))),
          precedente_(preparer(db, QStringLiteral("Select MAX(DateTransaction) From Transactions "
                                                  "Where DateTransaction < ?1"))),
          debut_(preparer(db, QStringLiteral("BEGIN"))), fin_(preparer(db, QStringLiteral("COMMIT"))) {}
    // Returns the years in descending order, each one once, because every bound excludes the whole
    // year just found. With dates 2024-12-31, 2024-03-02 and 2022-05-01, the lookups give
    // 2024-12-31, then 2022-05-01 (the greatest below "2024"), then NULL: the result is 2024, 2022
    // after three lookups.
    std::vector<int> lire() {
        std::vector<int> annees;
        avancer(db_, debut_.get(), SQLITE_DONE);
        sqlite3_reset(debut_.get());
        sqlite3_stmt *s = premiere_.get();
        QByteArray borne;
        for (;;) {
            // Only the second statement has a parameter, so the first pass binds nothing. Binding
            // requires a reset statement, which the end of the previous pass has ensured.
            if (s == precedente_.get())
                sqlite3_bind_text(s, 1, borne.constData(), static_cast<int>(borne.size()), SQLITE_TRANSIENT);
            avancer(db_, s, SQLITE_ROW);
            // MAX always returns one row. It is NULL when nothing lies below the bound, and a
            // number only when no text is left, since numbers sort below text. Either way there is
            // no written date left to find and the descent ends.
            if (sqlite3_column_type(s, 0) != SQLITE_TEXT) {
                sqlite3_reset(s);
                break;
            }
            // Copies the bytes before the reset on the next line, which invalidates SQLite's
            // buffer. The copy is still needed to compute the next bound.
            const QByteArray t(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
            sqlite3_reset(s);
            // k counts the leading digits, up to four. Four of them make a year, whatever follows;
            // fewer mean a text that is not a date, which must be stepped over without being
            // listed.
            int k = 0;
            while (k < 4 && k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
            if (k == 4) {
                annees.push_back(t.left(4).toInt());
                // The bare year sorts before every longer text that begins with it, so "below
                // 2024" leaves out all of 2024 and keeps 2023-12-31.
                borne = t.left(4);
            } else if (k < t.size() && static_cast<unsigned char>(t[k]) > '9') {
                // The character ':' comes right after '9', so for "20x" the bound "20:" skips
                // whatever sorts above "20" followed by a digit, yet still keeps "2019-01-01". The
                // cast to unsigned makes accented UTF-8 bytes count as greater than '9' too.
                borne = t.left(k) + ':';
            } else {
                // Here the text stops after its digits or goes on with a character below '0', as
                // in "20" or "20-5". Anything with a further digit sorts higher and has already
                // been passed, so the digits alone serve as the bound. No bound is greater than
                // the text it comes from, so each lookup finds something strictly smaller and the
                // loop ends.
                borne = t.left(k);
            }
            s = precedente_.get();
        }
        avancer(db_, fin_.get(), SQLITE_DONE);
        sqlite3_reset(fin_.get());
        return annees;
    }

private:
    sqlite3 *db_;
    Brute premiere_, precedente_, debut_, fin_;
};

// La liste d'une année, même requête que le module de données ; chaque colonne est lue
// comme le ferait tout lecteur qui garde les types : son type, puis sa valeur.
class ListeBrute {
public:
    // The filter is part of the text, not an optional value: without it there is no ?3 and no LIKE
    // to evaluate. lire() relies on the flag kept here to know whether the third parameter exists.
    ListeBrute(sqlite3 *db, bool avecFiltre) : db_(db), avecFiltre_(avecFiltre) {
        QString sql = QStringLiteral(
            "Select Transactions.IndexTransaction, Transactions.DateTransaction, Compte.nom AS Nom, "
            "Transactions.TypeTransaction, Transactions.MontantTransaction, Transactions.DetailsTransaction "
            "From Transactions INNER JOIN Compte ON Compte.id = Transactions.idCompte "
            "Where Transactions.DateTransaction >= ?1 AND Transactions.DateTransaction < ?2");
        if (avecFiltre) sql += QStringLiteral(" AND Transactions.DetailsTransaction LIKE ?3");
        sql += QStringLiteral(" Order by Transactions.DateTransaction DESC, Transactions.IndexTransaction DESC");
        s_ = preparer(db, sql);
    }
    // Le nombre de lignes lues.
    std::size_t lire(int annee, const QString &filtre) {
        sqlite3_stmt *s = s_.get();
        // The reset is done on entry because the loop below leaves the statement finished, or
        // stopped by an error. SQLite refuses to bind a parameter on a statement that has been
        // stepped and not reset.
        sqlite3_reset(s);
        const QByteArray debut = QByteArray::number(annee);
        QByteArray fin = debut;
        // Raises the last digit to get the excluded end of the year: 2024 gives "2024" to "2025".
        // A year ending in 9 works without a carry, since 2029 gives "202:", which sorts after
        // every "2029-…" text. The year must have exactly four digits.
        fin[3] = static_cast<char>(fin[3] + 1);
        sqlite3_bind_text(s, 1, debut.constData(), static_cast<int>(debut.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, fin.constData(), static_cast<int>(fin.size()), SQLITE_TRANSIENT);
        if (avecFiltre_) {
            const QByteArray motif = ('%' + filtre + '%').toUtf8();
            sqlite3_bind_text(s, 3, motif.constData(), static_cast<int>(motif.size()), SQLITE_TRANSIENT);
        }
        // octets has no meaning as a total. It gives the values read a use, so that the optimizer
        // cannot drop the reads whose cost this floor is meant to include.
        std::size_t n = 0, octets = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Le type de chaque colonne, puis sa valeur : Null reste distinct de "" et de 0.
            for (int c = 0; c < 6; ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: octets += static_cast<std::size_t>(sqlite3_column_int64(s, c)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(s, c)); break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                    octets += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
                    break;
                default: break;
                }
            }
            ++n;
        }
        // The loop ends on SQLITE_DONE or on an error; without this test, a read cut short would
        // pass for a shorter and faster list.
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        benchmark::DoNotOptimize(octets);
        return n;
    }

private:
    sqlite3 *db_;
    bool avecFiltre_;
    Brute s_;
};

// L'ajout, même instruction que le module de données.
class AjoutBrut {
public:
    explicit AjoutBrut(sqlite3 *db)
        : db_(db), s_(preparer(db, QStringLiteral("Insert Into Transactions (DateTransaction, DetailsTransaction, "
                                                  "TypeTransaction, MontantTransaction, idCompte, idCategorie) "
                                                  "Values (?, ?, ?, ?, ?, ?)"))) {}
    // No BEGIN surrounds the insert, so SQLite commits each one by itself and the cost of that
    // commit is part of the measure. The values match those that AjoutResume gives to
    // AjouterTransaction, and SQLITE_TRANSIENT makes SQLite take its own copies of the local
    // buffers.
    void ajouter() {
        sqlite3_stmt *s = s_.get();
        const QByteArray date("2024-12-31"), details = QStringLiteral("Épicerie chez Métro").toUtf8(),
                         type = kDepot.toUtf8();
        sqlite3_bind_text(s, 1, date.constData(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, details.constData(), static_cast<int>(details.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, type.constData(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 4, 12.5);
        sqlite3_bind_int(s, 5, kCompteMesure);
        sqlite3_bind_int(s, 6, 1);
        avancer(db_, s, SQLITE_DONE);
        sqlite3_reset(s);
    }

private:
    sqlite3 *db_;
    Brute s_;
};

// ---------------------------------------------------------------- outils

// Aucune boîte ne doit s'ouvrir pendant une mesure : une erreur arrête la mesure.
class BoitesMuettes : public BoitesMessages {
public:
    // Keeps the last message that was not mere information. Nothing is thrown from inside the
    // window code: the measures using this class must test the field themselves once the window
    // has run.
    QString erreur;
    void Afficher(QWidget *, Icone icone, const QString &, const QString &texte) override {
        if (icone != Icone::Information) erreur = texte;
    }
    bool DemanderOuiNon(QWidget *, const QString &, const QString &) override { return false; }
};

// Les sommes au dix-millième près : le programme les lit exactes (totaux des comptes), le
// plancher les additionne en doubles, avec leur bruit.
bool memesTotaux(const Totaux &a, const Totaux &b) {
    const auto dix = [](double v) { return VersMonnaie(v).dixMilliemes; };
    return dix(a.totalDepots) == dix(b.totalDepots) && dix(a.totalRetraits) == dix(b.totalRetraits) &&
           a.totalRestant.dixMilliemes == b.totalRestant.dixMilliemes && a.nbDepots == b.nbDepots &&
           a.nbRetraits == b.nbRetraits && dix(a.totalDesComptes) == dix(b.totalDesComptes) &&
           a.datePremiereTransaction == b.datePremiereTransaction;
}

// An exception leaving a benchmark function would end the whole program. Here it becomes an error
// on this one measure, and those that follow still run.
template <class F>
void proteger(benchmark::State &st, F &&f) {
    try {
        f();
    } catch (const std::exception &e) {
        st.SkipWithError(e.what());
    }
}

// Copie de travail pour les ajouts (le fichier généré ne change jamais), faite une fois
// par taille et mise sur le disque avant de mesurer.
QString copieDeTravail(long long n, const QString &chemin) {
    // Google Benchmark may call the same function several times while it looks for an iteration
    // count, and the program and its floor share this path. The set makes the copy happen once per
    // size and per run, so the inserted rows accumulate in it from one call to the next.
    static std::set<long long> faites;
    const QString copie = QDir(gDossier).filePath(QStringLiteral("ajouts-%1.db").arg(n));
    if (faites.insert(n).second) {
        // A journal or WAL file left by an earlier run must go too: SQLite would take it as
        // belonging to the fresh copy and could replay it. QFile::copy also refuses to overwrite
        // an existing file.
        for (const char *suffixe : {"", "-journal", "-wal", "-shm"}) QFile::remove(copie + QLatin1String(suffixe));
        if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
        // Without this fsync, the system could still be writing out the copy while the inserts are
        // timed, and their commits would wait behind it. If the file cannot be opened, this step
        // is skipped without failing the measure.
        const int fd = ::open(QFile::encodeName(copie).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return copie;
}

// ---------------------------------------------------------------- les mesures

using Horloge = std::chrono::steady_clock;

benchmark::internal::Benchmark *enMs(benchmark::internal::Benchmark *b) { return b->Unit(benchmark::kMillisecond); }

// Only registers: the bodies run later, from RunSpecifiedBenchmarks, when these locals are gone.
// They therefore capture by copy (n, chemin, cible, motif). nom may hold suffixe by reference
// because it is called only during registration.
void enregistrer(long long n, const QString &chemin) {
    const std::string suffixe = "/" + std::to_string(n);
    auto nom = [&](const char *mesure) { return std::string(mesure) + suffixe; };
    // Chooses the target by file size and publishes it as a counter; zero means no target.
    // Demarrage passes 0, 250, 1000: nothing at 10,000 rows, 250 ms at 100,000 and 1000 ms at
    // 1,000,000. The counters are only recorded here, not compared with the time obtained.
    auto cible = [n](benchmark::State &st, double ms10k, double ms100k, double ms1M, bool avecPlancher) {
        const double ms = n >= 1000000 ? ms1M : n >= 100000 ? ms100k : ms10k;
        if (ms > 0) st.counters["cible_ms"] = ms;
        if (avecPlancher) st.counters["rapport_max"] = 1.25;
    };

    // ---- le panneau des montants
    enMs(benchmark::RegisterBenchmark(nom("Resume").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ModBD bd(chemin);
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            ConnexionBrute brute(chemin);
            // Before any timing, both sides must give the same figures, otherwise their times
            // would compare different work. A mismatch marks the measure as failed and the timed
            // loop is not entered.
            if (!memesTotaux(bd.LireTotaux(kCompteMesure), ResumeBrut(brute.db(), kCompteMesure).lire()))
                throw std::runtime_error("le plancher ne calcule pas les mêmes chiffres");
            for (auto _ : st) benchmark::DoNotOptimize(bd.LireTotaux(kCompteMesure));
            // Lu dans les totaux des comptes : O(comptes), quelle que soit la taille du fichier. Le
            // plancher ci-dessous (les sept requêtes sur toute la table) reste la référence d'avant.
            cible(st, 2, 2, 2, false);
        });
    }))->UseRealTime();
    enMs(benchmark::RegisterBenchmark(nom("Resume.plancher").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ConnexionBrute brute(chemin);
            ResumeBrut r(brute.db(), kCompteMesure);
            for (auto _ : st) benchmark::DoNotOptimize(r.lire());
        });
    }))->UseRealTime();

    // ---- les années
    enMs(benchmark::RegisterBenchmark(nom("Annees").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ModBD bd(chemin);
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            {
                // The block closes the raw connection once the check is done, so only the
                // program's own connection is open while its reads are timed.
                ConnexionBrute brute(chemin);
                QStringList plancher;
                for (int a : AnneesBrutes(brute.db()).lire()) plancher << QString::number(a);
                if (plancher != bd.LireAnnees()) throw std::runtime_error("le plancher ne trouve pas les mêmes années");
            }
            for (auto _ : st) benchmark::DoNotOptimize(bd.LireAnnees());
            st.counters["lignes"] = static_cast<double>(bd.LireAnnees().size());
            cible(st, 0, 0, 0, true);
        });
    }))->UseRealTime();
    enMs(benchmark::RegisterBenchmark(nom("Annees.plancher").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ConnexionBrute brute(chemin);
            AnneesBrutes a(brute.db());
            for (auto _ : st) benchmark::DoNotOptimize(a.lire());
        });
    }))->UseRealTime();

    // ---- la liste de la dernière année pleine, modèle rempli
    for (const bool filtre : {false, true}) {
        const QString motif = filtre ? kFiltre : QString();
        enMs(benchmark::RegisterBenchmark(nom(filtre ? "ListeFiltre" : "Liste").c_str(), [=](benchmark::State &st) {
            proteger(st, [&] {
                ModBD bd(chemin);
                if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
                ModeleTransactions modele;
                {
                    ConnexionBrute brute(chemin);
                    // This check compares the number of rows, not their contents.
                    if (ListeBrute(brute.db(), filtre).lire(kAnneeListee, motif) !=
                        bd.LireTransactions(kAnneeListee, motif).size())
                        throw std::runtime_error("le plancher ne trouve pas les mêmes lignes");
                }
                for (auto _ : st) {
                    // Filling the model is timed along with the read, whereas the floor stops at
                    // reading the columns: the ratio therefore covers everything between SQLite
                    // and the model.
                    modele.remplacer(bd.LireTransactions(kAnneeListee, motif));
                    benchmark::DoNotOptimize(modele.rowCount());
                }
                st.counters["lignes"] = modele.rowCount();
                // La cible vaut pour une année d'environ 30 000 lignes (le fichier d'un million).
                cible(st, 0, 0, filtre ? 60 : 80, true);
            });
        }))->UseRealTime();
        enMs(benchmark::RegisterBenchmark(nom(filtre ? "ListeFiltre.plancher" : "Liste.plancher").c_str(),
                                     [=](benchmark::State &st) {
                                         proteger(st, [&] {
                                             ConnexionBrute brute(chemin);
                                             ListeBrute l(brute.db(), filtre);
                                             for (auto _ : st) benchmark::DoNotOptimize(l.lire(kAnneeListee, motif));
                                         });
                                     }))->UseRealTime();
    }

    // ---- un ajout suivi du recalcul du panneau, chaque validation sur le disque
    enMs(benchmark::RegisterBenchmark(nom("AjoutResume").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ModBD bd(copieDeTravail(n, chemin));
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            for (auto _ : st) {
                bd.AjouterTransaction(QStringLiteral("2024-12-31"), QStringLiteral("Épicerie chez Métro"), kDepot,
                                      12.5, kCompteMesure, 1);
                benchmark::DoNotOptimize(bd.LireTotaux(kCompteMesure));
            }
            cible(st, 0, 40, 0, true);
        });
    }))->UseRealTime();
    enMs(benchmark::RegisterBenchmark(nom("AjoutResume.plancher").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ConnexionBrute brute(copieDeTravail(n, chemin));
            AjoutBrut a(brute.db());
            ResumeBrut r(brute.db(), kCompteMesure);
            for (auto _ : st) {
                // As in AjoutResume, an insert precedes every read, so the totals are computed on
                // a file that has just changed rather than on one left as it was.
                a.ajouter();
                benchmark::DoNotOptimize(r.lire());
            }
        });
    }))->UseRealTime();

    // ---- le démarrage : ouvrir le fichier et montrer la fenêtre principale
    enMs(benchmark::RegisterBenchmark(nom("Demarrage").c_str(), [=](benchmark::State &st) {
        for (auto _ : st) {
            const auto debut = Horloge::now();
            // The base is opened inside the loop because opening it is part of what is measured.
            // The order of declaration matters: the window, created last, is destroyed first,
            // while the base and the boxes it refers to still exist.
            ModBD bd(chemin);
            BoitesMuettes boites;
            auto fenetre = std::make_unique<frmKesmar>(bd, boites);
            const bool ok = fenetre->Form_Load();
            fenetre->show();
            // show() leaves the painting to the event loop, which is not running here. Processing
            // the pending events brings that first painting into the measured time.
            QCoreApplication::processEvents();
            // The time is set before the end of the block, so destroying the window and closing
            // the base are not counted. This is why the measure uses manual time.
            st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
            if (!ok || !boites.erreur.isEmpty()) {
                st.SkipWithError(qPrintable(boites.erreur));
                // SkipWithError does not leave the loop by itself, hence the break.
                break;
            }
        }
        cible(st, 0, 250, 1000, false);
    }))->UseManualTime();

    // ---- pour information : la fenêtre de liste ouverte et peinte, sa plus récente année listée
    enMs(benchmark::RegisterBenchmark(nom("FenetreListe").c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            ModBD bd(chemin);
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            BoitesMuettes boites;
            int lignes = 0;
            for (auto _ : st) {
                const auto debut = Horloge::now();
                frmTransactions fenetre(bd, boites, [] {});
                fenetre.show();
                fenetre.Form_Load();
                QCoreApplication::processEvents();
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                // Read while the window still exists, since it is destroyed at the end of each
                // pass. The counter published after the loop is that of the last pass.
                lignes = fenetre.modele()->rowCount();
            }
            if (!boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
            st.counters["lignes"] = lignes;
        });
    }))->UseManualTime();

    // ---- la mémoire du programme, une année listée
    if (n >= 1000000) {
        enMs(benchmark::RegisterBenchmark(nom("Memoire").c_str(), [=](benchmark::State &st) {
            for (auto _ : st) {
                const QString sortie = QDir(gDossier).filePath(QStringLiteral("memoire.txt"));
                // Removes the result of an earlier run, so that the row count read below can only
                // come from the process just launched.
                QFile::remove(sortie);
                const auto debut = Horloge::now();
                double mo = 0;
                try {
                    // The measure runs in separate processes: the peak of this program would
                    // include everything the other measures have already allocated. The elapsed
                    // time covers the whole launch and matters less than the Mo counter.
                    mo = PicMemoireMo(QCoreApplication::applicationDirPath(), {gProgrammeMemoire, chemin, sortie});
                } catch (const std::exception &e) {
                    st.SkipWithError(e.what());
                    break;
                }
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                st.counters["Mo"] = mo;
                st.counters["cible_mo"] = 100;
                QFile f(sortie);
                if (f.open(QIODevice::ReadOnly)) st.counters["lignes"] = f.readAll().trimmed().toDouble();
            }
        }))
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1);
    }
}

// Une seconde de travail avant de mesurer : le processeur monte en fréquence et les
// fichiers passent dans le cache du système, sinon la première mesure paierait pour toutes.
void echauffer(const std::vector<QString> &fichiers) {
    // The deadline is tested only between two passes over all the files, so each file is read at
    // least once even if that takes longer than a second. A file that does not open ends the
    // warm-up silently; its own measures will report the error.
    const auto fin = Horloge::now() + std::chrono::seconds(1);
    while (Horloge::now() < fin) {
        for (const QString &chemin : fichiers) {
            ModBD bd(chemin);
            if (!bd.OuvrirBase()) return;
            benchmark::DoNotOptimize(bd.LireTotaux(kCompteMesure));
            benchmark::DoNotOptimize(bd.LireTransactions(kAnneeListee, QString()));
        }
    }
}

}  // namespace

// Runs the command through kesmar-pic-memoire, whose standard output must be a single number in
// KiB: 102400 gives 100.0. Error output goes straight to the terminal so that it cannot mix with
// that number. The wait has no time limit, and a program that does not start, crashes or returns a
// nonzero code raises an exception.
double kesmar::mesures::PicMemoireMo(const QString &programmes, const QStringList &commande) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QDir(programmes).filePath(QStringLiteral("kesmar-pic-memoire")), commande);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(QFileInfo(commande.value(0)).fileName().toStdString() + " a échoué");
    bool ok = false;
    const double kio = p.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok) throw std::runtime_error("kesmar-pic-memoire n'a rien rendu");
    return kio / 1024.0;
}

int main(int argc, char *argv[]) {
    // Sorts the arguments: --donnees= is kept here (its prefix is 10 characters long) and the rest
    // goes to Google Benchmark, with the program name first as it expects. If the option is
    // repeated, the last one wins.
    std::vector<char *> reste{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--donnees=")) gDossier = QString::fromLocal8Bit(a.mid(10));
        else reste.push_back(argv[i]);
    }
    if (gDossier.isEmpty()) {
        std::fprintf(stderr, "Usage : kesmar-bench --donnees=DOSSIER [options de Google Benchmark]\n");
        return 2;
    }
    // Must come before QApplication, which picks its display plugin when it is built. A value
    // already set in the environment is respected, so the windows can be shown on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it does not interpret the benchmark options. QApplication
    // keeps a reference to this variable, which must therefore live as long as app does.
    int qargc = 1;
    QApplication app(qargc, argv);
    AppliquerApparence();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    gProgrammeMemoire = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kesmar-memoire"));

    std::vector<QString> fichiers;
    // A size whose file has not been generated is reported and skipped, and the others are still
    // measured. Only the files found are passed on to the warm-up.
    for (const long long n : {10000LL, 100000LL, 1000000LL}) {
        const QString chemin = QDir(gDossier).filePath(NomFichier(n));
        if (QFile::exists(chemin)) {
            enregistrer(n, chemin);
            EnregistrerExport(n, chemin, gDossier, QCoreApplication::applicationDirPath());
            EnregistrerPeriodiques(n, chemin, gDossier);
            EnregistrerConversion(n, chemin, gDossier, QCoreApplication::applicationDirPath());
            EnregistrerComptes(n, chemin);
            if (n >= 1000000) EnregistrerReleve(n, chemin, gDossier, QCoreApplication::applicationDirPath());
            EnregistrerGraphiques(n, chemin);
            EnregistrerRapprochement(n, chemin, gDossier);
            EnregistrerRecherche(n, chemin, gDossier);
            EnregistrerBudget(n, chemin, gDossier);
            fichiers.push_back(chemin);
        } else {
            std::fprintf(stderr, "kesmar-bench : %s absent, mesures à %lld sautées\n", qPrintable(chemin), n);
        }
    }
    EnregistrerLectureReleves(QCoreApplication::applicationDirPath());
    int bargc = static_cast<int>(reste.size());
    benchmark::Initialize(&bargc, reste.data());
    // Comes after registration and just before the measures, so that the effect of the warm-up has
    // not faded when the first one starts.
    echauffer(fichiers);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
