// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de la recherche dans tout le fichier, avec l'index FTS5 et sans lui (copie du fichier
// sans index). Comme la fenêtre : le premier écran (la recherche faite, le modèle rempli, prêt
// à peindre), puis le nombre et la somme de toutes les lignes (CompterRecherche) ; chacun seul,
// et les deux à la suite. Plancher : les mêmes requêtes par l'API C (termes de l'index, premier
// écran ; nombre et somme), sans modèle ni textes.
#include "ajouts.h"
#include "modeleRecherche.h"
#include "recherche.h"
#include "sqlite.h"
#include "fonctionsSql.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kesmar::mesures {

namespace {

struct Cas {
    const char *nom;
    const char *mots;     // déjà pliés (minuscules sans accents) : le plancher les prend tels quels
    const char *montant;
    // Un mot avec de la ponctuation : l'expression FTS5 de ses morceaux (des termes entiers, que
    // la recherche ne cherche pas dans le vocabulaire), les lignes proposées vérifiées par
    // CorrespondMots.
    const char *requete = nullptr;
};

// « plombier » : un mot rare (une ligne sur mille) ; « dentiste » : un mot courant (une ligne
// sur 26) ; deux mots ; un mot et un intervalle de montants ; un morceau de mot courant
// (« ntiste », dans « dentiste ») et un que rien ne contient (« arche ») ; un mot court
// (« ja », au début de « janvier ») ; un mot court et sa ponctuation (« n° », dans « chèque
// n° 118 »).
const Cas kCas[] = {
    {"RechercheMot", "plombier", ""},
    {"RechercheMotCourant", "dentiste", ""},
    {"RechercheDeuxMots", "dentiste janvier", ""},
    {"RechercheMotMontant", "dentiste", "100 à 250"},
    {"RechercheSousChaine", "ntiste", ""},
    {"RechercheSousChaineAbsente", "arche", ""},
    {"RechercheMotCourt", "ja", ""},
    {"RecherchePonctuation", "n°", "", "\"n\""},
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

CriteresRecherche criteresDe(const Cas &c) {
    CriteresRecherche cr;
    cr.mots = QString::fromUtf8(c.mots);
    cr.montant = QString::fromUtf8(c.montant);
    return cr;
}

// Le premier écran, comme la fenêtre le montre : la recherche sans le nombre ni la somme, le
// modèle rempli, les textes des lignes visibles demandés comme la vue les demande.
void premierEcran(Base &base, ModeleRecherche &modele, const Cas &c) {
    modele.remplacer(Rechercher(base, criteresDe(c), kPremierEcran, NombreEtTotal::Apres),
                     [&base]() -> Base & { return base; });
    const int visibles = std::min(modele.rowCount(), 25);
    for (int r = 0; r < visibles; ++r)
        for (int k = 0; k < ModeleRecherche::NbColonnes; ++k)
            benchmark::DoNotOptimize(modele.data(modele.index(r, k)));
}

// Le premier écran puis le nombre et la somme : ce que la fenêtre fait en tout.
std::size_t chercher(Base &base, ModeleRecherche &modele, const Cas &c) {
    premierEcran(base, modele, c);
    modele.compterTotaux();
    return modele.resultat().nombre;
}

sqlite3_stmt *preparer(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return s;
}

// L'expression FTS5 de la recherche par l'index, lue par l'API C : les termes de chaque mot
// (ceux qui le contiennent, tout le vocabulaire lu une fois ; ceux qui commencent par un mot
// court). Vide si un mot n'est dans aucun terme. Les mots des cas n'ont qu'un morceau (ni
// ponctuation ni plus de 16 termes qui commencent par eux).
std::string expressionPlancher(sqlite3 *db, const char *mots, const char *expression) {
    sqlite3_exec(db, "CREATE VIRTUAL TABLE IF NOT EXISTS temp.kesmar_recherche_termes USING fts5vocab(main, "
                     "kesmar_recherche, 'row')", nullptr, nullptr, nullptr);
    std::vector<std::string> liste;
    const std::string tous(mots);
    for (std::size_t debut = 0; debut <= tous.size();) {
        std::size_t fin = tous.find(' ', debut);
        if (fin == std::string::npos) fin = tous.size();
        liste.push_back(tous.substr(debut, fin - debut));
        debut = fin + 1;
    }
    if (expression) liste.clear();
    std::vector<std::string> termes(liste.size());
    const auto ajouter = [](std::string &t, const char *terme) {
        t += std::string(t.empty() ? "" : " OR ") + "\"" + terme + "\"";
    };
    bool longs = false;
    for (const std::string &m : liste) longs = longs || m.size() >= 3;
    sqlite3_exec(db, "CREATE VIRTUAL TABLE IF NOT EXISTS temp.kesmar_recherche_sauts USING fts5vocab(main, "
                     "kesmar_recherche, 'instance')", nullptr, nullptr, nullptr);
    if (longs) {
        // Le vocabulaire comme la recherche le lit : de terme en terme, puis le reste d'un trait.
        sqlite3_stmt *e = preparer(db, "SELECT (SELECT max(IndexTransaction) FROM Transactions) - "
                                       "(SELECT min(IndexTransaction) FROM Transactions)");
        sqlite3_step(e);
        const long long permis = std::clamp<long long>(sqlite3_column_int64(e, 0) / 512, 16, 4096);
        sqlite3_finalize(e);
        std::string suivant;
        const auto lire = [&](sqlite3_stmt *v) {
            const auto *terme = reinterpret_cast<const char *>(sqlite3_column_text(v, 0));
            for (std::size_t k = 0; k < liste.size(); ++k)
                if (liste[k].size() >= 3 && std::strstr(terme, liste[k].c_str())) ajouter(termes[k], terme);
            suivant = std::string(terme) + "\x01";
        };
        sqlite3_stmt *saut = preparer(db, "SELECT term FROM temp.kesmar_recherche_sauts WHERE term >= ?1 LIMIT 1");
        bool fini = false;
        for (long long n = 0; n < permis && !fini; ++n) {
            sqlite3_reset(saut);
            sqlite3_bind_text(saut, 1, suivant.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(saut) == SQLITE_ROW) lire(saut);
            else fini = true;
        }
        sqlite3_finalize(saut);
        if (!fini) {
            sqlite3_stmt *v = preparer(db, "SELECT term FROM temp.kesmar_recherche_termes WHERE term >= ?1");
            sqlite3_bind_text(v, 1, suivant.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(v) == SQLITE_ROW) lire(v);
            sqlite3_finalize(v);
        }
    }
    // Un mot court : les termes qui commencent par lui, de terme en terme (17 au plus).
    sqlite3_stmt *t = preparer(db, "SELECT term FROM temp.kesmar_recherche_sauts WHERE term >= ?1 AND term <= ?2 LIMIT 1");
    for (std::size_t k = 0; k < liste.size(); ++k) {
        if (liste[k].size() >= 3) continue;
        const std::string borne = liste[k] + "\xf4\x8f\xbf\xbf";
        std::string suivant = liste[k];
        for (int n = 0; n < 17; ++n) {
            sqlite3_reset(t);
            sqlite3_bind_text(t, 1, suivant.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(t, 2, borne.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(t) != SQLITE_ROW) break;
            const auto *terme = reinterpret_cast<const char *>(sqlite3_column_text(t, 0));
            ajouter(termes[k], terme);
            suivant = std::string(terme) + "\x01";
        }
    }
    sqlite3_finalize(t);
    std::string requete = expression ? expression : "";
    for (const std::string &k : termes) {
        if (k.empty()) return {};  // un mot qu'aucun terme ne porte : rien
        requete += (requete.empty() ? "(" : " AND (") + k + ")";
    }
    return requete;
}

// Ce que le premier écran et l'agrégat ont en commun : FROM … WHERE et ses paramètres.
struct RequetePlancher {
    std::string requete;  // l'expression FTS5
    std::string depuis, ou;
    std::optional<std::int64_t> min, max;
    const char *mots, *expression;

    void lier(sqlite3_stmt *s) const {
        sqlite3_bind_text(s, 1, requete.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, 0);
        sqlite3_bind_int64(s, 3, std::numeric_limits<std::int64_t>::max());
        if (min) {
            sqlite3_bind_int64(s, 4, *min);
            sqlite3_bind_int64(s, 5, *max);
        }
        if (expression) sqlite3_bind_text(s, 6, mots, -1, SQLITE_STATIC);
    }
};

RequetePlancher requetePlancher(std::string requete, const char *mots, std::optional<std::int64_t> min,
                                std::optional<std::int64_t> max, const char *expression) {
    std::string filtres;
    const std::string montant = "COALESCE(c.Montant, (SELECT DixMilliemes(MontantTransaction) FROM Transactions WHERE "
                                "IndexTransaction = c.IndexTransaction))";
    if (min) filtres += " AND " + montant + " >= ?4 AND " + montant + " <= ?5";
    if (expression) filtres += " AND CorrespondMots(f.DetailsTransaction, ?6)";
    const std::string depuis =
        " FROM kesmar_recherche f CROSS JOIN kesmar_recherche_cles c ON c.IndexTransaction = ((f.rowid & 4294967295) - "
        "2147483648)";
    const std::string ou = " WHERE kesmar_recherche MATCH ?1 AND f.rowid BETWEEN ?2 AND ?3" + filtres;
    return {std::move(requete), depuis, ou, min, max, mots, expression};
}

// Le premier écran : 100 lignes, textes lus.
void ecranPlancher(sqlite3 *db, const RequetePlancher &q) {
    sqlite3_stmt *ecran = preparer(
        db, "SELECT f.rowid, t.IndexTransaction, t.DateTransaction, t.TypeTransaction, t.MontantTransaction, "
            "t.DetailsTransaction, t.idCompte, t.idCategorie, MontantSigne(t.TypeTransaction, t.MontantTransaction)" +
                q.depuis + " CROSS JOIN Transactions t ON t.IndexTransaction = c.IndexTransaction" + q.ou +
                " ORDER BY f.rowid DESC LIMIT 100");
    q.lier(ecran);
    long long octets = 0;
    while (sqlite3_step(ecran) == SQLITE_ROW) {
        for (int k : {2, 3, 5}) {
            sqlite3_column_text(ecran, k);
            octets += sqlite3_column_bytes(ecran, k);
        }
    }
    sqlite3_finalize(ecran);
    benchmark::DoNotOptimize(octets);
}

// Le nombre et la somme de toutes les lignes. Rend le nombre.
long long agregatPlancher(sqlite3 *db, const RequetePlancher &q) {
    sqlite3_stmt *compte = preparer(db, "SELECT COUNT(*), SUM(CASE WHEN c.Montant IS NOT NULL THEN c.Sens * c.Montant "
                                         "ELSE (SELECT MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions "
                                         "WHERE IndexTransaction = c.IndexTransaction) END)" + q.depuis + q.ou);
    q.lier(compte);
    if (sqlite3_step(compte) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
    const long long n = sqlite3_column_int64(compte, 0), somme = sqlite3_column_int64(compte, 1);
    sqlite3_finalize(compte);
    benchmark::DoNotOptimize(somme);
    return n;
}

// Les termes, le premier écran, puis (avec « agregat ») le nombre et la somme. Rend le nombre
// (sans « agregat » : 0).
long long plancher(sqlite3 *db, const char *mots, std::optional<std::int64_t> min, std::optional<std::int64_t> max,
                   const char *expression, bool agregat = true) {
    std::string requete = expressionPlancher(db, mots, expression);
    if (requete.empty()) return 0;
    const RequetePlancher q = requetePlancher(std::move(requete), mots, min, max, expression);
    ecranPlancher(db, q);
    return agregat ? agregatPlancher(db, q) : 0;
}

}  // namespace

void EnregistrerRecherche(long long n, const QString &chemin, const QString &dossier) {
    const std::string suffixe = "/" + std::to_string(n);
    for (const Cas &c : kCas) {
        benchmark::RegisterBenchmark((std::string(c.nom) + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                EnregistrerFonctions(base);
                if (EtatIndexRecherche(base) != EtatIndex::Pret) throw std::runtime_error("le fichier n'a pas d'index");
                ModeleRecherche modele;
                std::size_t lignes = 0;
                for (auto _ : st) lignes = chercher(base, modele, c);
                if (!modele.resultat().parIndex) throw std::runtime_error("l'index n'a pas servi");
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                if (static_cast<long long>(lignes) != plancher(base.handle(), c.mots, min, max, c.requete))
                    throw std::runtime_error("le plancher ne trouve pas les mêmes lignes");
                st.counters["lignes"] = static_cast<double>(lignes);
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        benchmark::RegisterBenchmark((std::string(c.nom) + ".plancher" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                EnregistrerFonctions(base);
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                for (auto _ : st) benchmark::DoNotOptimize(plancher(base.handle(), c.mots, min, max, c.requete));
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        // Le premier écran seul, tel que la fenêtre le montre avant le nombre et la somme.
        benchmark::RegisterBenchmark((std::string(c.nom) + ".ecran" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                EnregistrerFonctions(base);
                ModeleRecherche modele;
                for (auto _ : st) premierEcran(base, modele, c);
                if (!modele.resultat().parIndex) throw std::runtime_error("l'index n'a pas servi");
                st.counters["lignes"] = static_cast<double>(modele.rowCount());
                // À 1 000 000 lignes : au plus 1,2 fois son plancher.
                if (n >= 1000000) st.counters["rapport_max"] = 1.2;
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        // Plancher du premier écran : les termes et 100 lignes.
        benchmark::RegisterBenchmark((std::string(c.nom) + ".ecran.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                EnregistrerFonctions(base);
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                for (auto _ : st) benchmark::DoNotOptimize(plancher(base.handle(), c.mots, min, max, c.requete, false));
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        // Le nombre et la somme seuls, comptés après le premier écran (les termes déjà trouvés).
        // Tout tenu dans le premier écran : rien à compter.
        benchmark::RegisterBenchmark((std::string(c.nom) + ".totaux" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                EnregistrerFonctions(base);
                const ResultatRecherche ecran = Rechercher(base, criteresDe(c), kPremierEcran, NombreEtTotal::Apres);
                if (!ecran.parIndex) throw std::runtime_error("l'index n'a pas servi");
                std::size_t nombre = ecran.nombre;
                for (auto _ : st) {
                    ResultatRecherche r;
                    r.aCompter = ecran.aCompter;  // ce qu'il faut pour compter, sans recopier les lignes
                    CompterRecherche(base, r);
                    nombre = r.nombre;
                }
                if (!ecran.aCompter) nombre = ecran.nombre;
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                if (static_cast<long long>(nombre) != plancher(base.handle(), c.mots, min, max, c.requete))
                    throw std::runtime_error("le plancher ne compte pas les mêmes lignes");
                st.counters["lignes"] = static_cast<double>(nombre);
                if (n >= 1000000 && ecran.aCompter) st.counters["rapport_max"] = 1.2;
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        // Plancher du nombre et de la somme : l'agrégat seul, l'expression FTS5 faite d'avance.
        benchmark::RegisterBenchmark((std::string(c.nom) + ".totaux.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(chemin);
                EnregistrerFonctions(base);
                std::optional<std::int64_t> min, max;
                LireIntervalleMontant(QString::fromUtf8(c.montant), min, max);
                std::string requete = expressionPlancher(base.handle(), c.mots, c.requete);
                if (requete.empty()) {
                    for (auto _ : st) benchmark::DoNotOptimize(requete);
                } else {
                    const RequetePlancher q = requetePlancher(std::move(requete), c.mots, min, max, c.requete);
                    for (auto _ : st) benchmark::DoNotOptimize(agregatPlancher(base.handle(), q));
                }
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    // Sans index : la même recherche, ligne par ligne (le fichier d'un autre programme).
    const std::pair<const char *, const Cas &> sansIndex[] = {{"RechercheSansIndex", kCas[0]},
                                                              {"RechercheSansIndexDeuxMots", kCas[2]},
                                                              {"RechercheSansIndexSousChaine", kCas[4]},
                                                              {"RechercheSansIndexPonctuation", kCas[7]}};
    for (const auto &[nomCas, c] : sansIndex) {
        const std::string nom(nomCas);
        benchmark::RegisterBenchmark((nom + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                Base base(copieSansIndex(n, chemin, dossier));
                EnregistrerFonctions(base);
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
            EnregistrerFonctions(base);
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
