// SPDX-License-Identifier: GPL-3.0-or-later
// Mesure de la fenêtre « Comptes et catégories » : ce qu'elle lit à l'ouverture et après chaque
// écriture (comptes avec nombre et solde, catégories avec nombre, transactions sans date
// valide), à côté de son plancher : les mêmes requêtes (mêmes BEGIN/COMMIT) lues par l'API C,
// sans rien garder.
#include "ajouts.h"
#include "comptes.h"
#include "fonctionsSql.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kesmar::mesures {

namespace {

// Dans l'ordre où la fenêtre les lit : comptes et leurs groupes dans une transaction de
// lecture, catégories et leurs nombres dans une autre, puis les dates.
const char *const kRequetes[] = {
    "BEGIN",
    "Select id, nom From Compte Order by nom COLLATE fr",
    "SELECT idCompte, COUNT(*), SUM(MontantSigne(TypeTransaction, MontantTransaction)), "
    "EXISTS (SELECT 1 FROM Compte WHERE Compte.id = Transactions.idCompte) FROM Transactions GROUP BY idCompte",
    "COMMIT",
    "BEGIN",
    "Select id, nom From Categorie Order by nom COLLATE fr",
    "SELECT idCategorie FROM Transactions WHERE idCategorie IS NOT NULL",
    "COMMIT",
    // Les fichiers de mesure n'ont que des dates valides : aucune ligne n'est relue ensuite.
    "BEGIN",
    "SELECT DateTransaction, MIN(IndexTransaction) FROM Transactions GROUP BY DateTransaction COLLATE BINARY",
    "COMMIT",
};

// Les requêtes, préparées une fois, lues jusqu'au bout ; chaque colonne lue par son type.
class Plancher {
public:
    explicit Plancher(sqlite3 *db) : db_(db) {
        for (const char *sql : kRequetes) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
            instructions_.push_back(s);
        }
    }
    ~Plancher() {
        for (sqlite3_stmt *s : instructions_) sqlite3_finalize(s);
    }
    Plancher(const Plancher &) = delete;
    Plancher &operator=(const Plancher &) = delete;

    // Renvoie le nombre de lignes lues.
    long long lire() {
        long long n = 0;
        for (sqlite3_stmt *s : instructions_) {
            int rc = 0;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                for (int c = 0, nc = sqlite3_column_count(s); c < nc; ++c)
                    if (sqlite3_column_type(s, c) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                    else benchmark::DoNotOptimize(sqlite3_column_int64(s, c));
                ++n;
            }
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return n;
    }

private:
    sqlite3 *db_;
    std::vector<sqlite3_stmt *> instructions_;
};

}  // namespace

void EnregistrerComptes(long long n, const QString &chemin) {
    const std::string suffixe = "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("ComptesCategories" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            ModBD bd(chemin);
            if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
            std::size_t comptes = 0, categories = 0;
            for (auto _ : st) {
                comptes = LireResumeComptes(bd).size();
                categories = LireResumeCategories(bd).size();
                benchmark::DoNotOptimize(TransactionsSansDateValide(bd));
            }
            // Pas de compteur toujours nul : son coefficient de variation (0/0) écrirait NaN
            // dans le JSON, que kesmar-tableau ne pourrait plus lire.
            st.counters["comptes"] = static_cast<double>(comptes);
            st.counters["categories"] = static_cast<double>(categories);
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RegisterBenchmark(("ComptesCategories.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            Base base(chemin);
            EnregistrerFonctions(base);
            Plancher plancher(base.handle());
            for (auto _ : st) benchmark::DoNotOptimize(plancher.lire());
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace kesmar::mesures
