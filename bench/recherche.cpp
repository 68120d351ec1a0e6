// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de la recherche dans tout le fichier : la recherche faite et le modèle de la fenêtre
// rempli (premier écran prêt à peindre, nombre et somme compris), avec l'index FTS5 et sans
// lui (copie du fichier sans index). Plancher : la même requête FTS5 lue par l'API C, les
// lignes comptées et sommées, sans tri ni modèle.
#include "ajouts.h"
#include "modeleRecherche.h"
#include "recherche.h"
#include "sqlite.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace kesmar::mesures {

namespace {

struct Cas {
    const char *nom;
    const char *mots;
    const char *montant;
    const char *requeteFts;  // la même chose pour le plancher (vide : pas de plancher)
    double cibleMs;          // à 1 000 000 lignes
};

// « plombier » : un mot rare (une ligne sur mille) ; « dentiste » : un mot courant (une ligne
// sur 26) ; deux mots ; un mot et un intervalle de montants.
const Cas kCas[] = {
    {"RechercheMot", "plombier", "", "\"plombier\"*", 30},
    {"RechercheMotCourant", "dentiste", "", "\"dentiste\"*", 30},
    {"RechercheDeuxMots", "dentiste janvier", "", "\"dentiste\"* \"janvier\"*", 50},
    {"RechercheMotMontant", "dentiste", "100 à 250", "\"dentiste\"*", 50},
};

// La copie sans index, faite une fois par taille.
QString copieSansIndex(long long n, const QString &chemin, const QString &dossier) {
    const QString copie = QDir(dossier).filePath(QStringLiteral("sans-index-%1.db").arg(n));
    if (QFile::exists(copie)) return copie;
    const QString provisoire = copie + QStringLiteral(".partiel");
    QFile::remove(provisoire);
    if (!QFile::copy(chemin, provisoire)) throw std::runtime_error("copie impossible");
    {
        Base b(provisoire);
        SupprimerIndexRecherche(b);
        b.executer(QStringLiteral("VACUUM"));
    }
    if (!QFile::rename(provisoire, copie)) throw std::runtime_error("renommage impossible");
    return copie;
}

std::size_t chercher(Base &base, ModeleRecherche &modele, const Cas &c) {
    CriteresRecherche cr;
    cr.mots = QString::fromUtf8(c.mots);
    cr.montant = QString::fromUtf8(c.montant);
    modele.remplacer(Rechercher(base, cr));
    // Le premier écran : les textes des lignes visibles, comme la vue les demande.
    const int visibles = std::min(modele.rowCount(), 25);
    for (int r = 0; r < visibles; ++r)
        for (int k = 0; k < ModeleRecherche::NbColonnes; ++k)
            benchmark::DoNotOptimize(modele.data(modele.index(r, k)));
    return modele.resultat().lignes.size();
}

// La requête de l'index lue par l'API C : nombre de lignes et somme des montants signés.
long long plancher(sqlite3 *db, const char *requete, std::optional<std::int64_t> min, std::optional<std::int64_t> max) {
    std::string sql =
        "SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction, DetailsTransaction, idCompte, "
        "idCategorie, MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions WHERE IndexTransaction IN "
        "(SELECT rowid FROM kesmar_recherche WHERE kesmar_recherche MATCH ?1)";
    if (min) sql += " AND DixMilliemes(MontantTransaction) >= ?2 AND DixMilliemes(MontantTransaction) <= ?3";
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(s, 1, requete, -1, SQLITE_STATIC);
    if (min) {
        sqlite3_bind_int64(s, 2, *min);
        sqlite3_bind_int64(s, 3, *max);
    }
    long long n = 0, somme = 0, octets = 0;
    int rc = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        sqlite3_column_text(s, 1);
        sqlite3_column_text(s, 4);
        octets += sqlite3_column_bytes(s, 4);
        somme += sqlite3_column_int64(s, 7);
        ++n;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    benchmark::DoNotOptimize(octets);
    benchmark::DoNotOptimize(somme);
    return n;
}

}  // namespace

void EnregistrerRecherche(long long n, const QString &chemin, const QString &dossier) {
    const std::string suffixe = "/" + std::to_string(n);
    for (const Cas &c : kCas) {
        benchmark::RegisterBenchmark((std::string(c.nom) + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                base.enregistrerFonctions();
                if (EtatIndexRecherche(base) != EtatIndex::Pret) throw std::runtime_error("le fichier n'a pas d'index");
                ModeleRecherche modele;
                std::size_t lignes = 0;
                for (auto _ : st) lignes = chercher(base, modele, c);
                if (!modele.resultat().parIndex) throw std::runtime_error("l'index n'a pas servi");
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                if (static_cast<long long>(lignes) != plancher(base.handle(), c.requeteFts, min, max))
                    throw std::runtime_error("le plancher ne trouve pas les mêmes lignes");
                st.counters["lignes"] = static_cast<double>(lignes);
                if (n >= 1000000) st.counters["cible_ms"] = c.cibleMs;
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        benchmark::RegisterBenchmark((std::string(c.nom) + ".plancher" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                base.enregistrerFonctions();
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                for (auto _ : st) benchmark::DoNotOptimize(plancher(base.handle(), c.requeteFts, min, max));
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    // Sans index : la même recherche, ligne par ligne (le fichier d'un autre programme).
    for (const Cas &c : {kCas[0], kCas[2]}) {
        const std::string nom = std::string(c.nom == kCas[0].nom ? "RechercheSansIndex" : "RechercheSansIndexDeuxMots");
        benchmark::RegisterBenchmark((nom + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(copieSansIndex(n, chemin, dossier));
                base.enregistrerFonctions();
                ModeleRecherche modele;
                std::size_t lignes = 0;
                for (auto _ : st) lignes = chercher(base, modele, c);
                if (!modele.resultat().balayage) throw std::runtime_error("la recherche n'a pas balayé");
                st.counters["lignes"] = static_cast<double>(lignes);
                if (n >= 1000000) st.counters["cible_ms"] = 1000;
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    // La création de l'index (« Créer l'index de recherche ? »), pour information : une écriture
    // annulée à la fin, le fichier ne change pas.
    benchmark::RegisterBenchmark(("CreationIndex" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            Base base(copieSansIndex(n, chemin, dossier));
            base.enregistrerFonctions();
            for (auto _ : st) {
                TransactionBD tr(base);
                CreerIndexRecherche(base);
                // Pas de validation : la transaction est annulée en sortant.
            }
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
}

}  // namespace kesmar::mesures
