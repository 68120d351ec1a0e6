// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures des graphiques : pour chacun, la requête du module de données, les séries de la
// fenêtre et une peinture hors écran, à côté de son plancher (la même requête lue par l'API C).
#include "ajouts.h"
#include "donnees.h"
#include "frmGraphiques.h"
#include "graphiques.h"
#include "sqlite.h"
#include "fonctionsSql.h"

#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QPixmap>
#include <QTabWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kesmar::mesures {

namespace {

// Une connexion comme celle du programme (mêmes fonctions SQL), lue sans notre couche.
struct ConnexionPlancher {
    explicit ConnexionPlancher(const QString &chemin) : base(chemin) { EnregistrerFonctions(base); }
    sqlite3 *db() const { return base.handle(); }
    Base base;
};

class BoitesNotees : public BoitesMessages {
public:
    QString erreur;
    void Afficher(QWidget *, Icone, const QString &, const QString &texte) override { erreur = texte; }
    bool DemanderOuiNon(QWidget *, const QString &, const QString &) override { return false; }
};

// Les textes des requêtes, tels que le module de données les prépare pour tous les comptes
// (la colonne des dates compare en texte : l'année est un intervalle).
// Le solde : les sommes par jour (kesmar_graphiques, faite par CreerBase), puis le nombre de
// transactions qui les confirme, dans une même lecture.
const char *const kSqlSolde = "SELECT DateTransaction, Credits, Debits, Nb FROM kesmar_graphiques";
const char *const kSqlSoldeNombre = "SELECT COUNT(*) FROM Transactions";
const char *const kSqlSoldeCompte =
    "SELECT DateTransaction, Credits, Debits, Nb FROM kesmar_graphiques WHERE idCompte = ?1";
const char *const kSqlSoldeCompteNombre = "SELECT COUNT(*) FROM Transactions WHERE idCompte = ?1";
const char *const kSqlParMois =
    "SELECT DateTransaction, "
    "SUM(CASE WHEN TypeTransaction = 'Dépôt' THEN DixMilliemes(MontantTransaction) END), "
    "SUM(CASE WHEN TypeTransaction = 'Retrait' THEN DixMilliemes(MontantTransaction) END), "
    "COUNT(*) FROM Transactions WHERE DateTransaction >= ?1 AND DateTransaction < ?2 "
    "GROUP BY DateTransaction ORDER BY DateTransaction";
const char *const kSqlParCategorie =
    "SELECT idCategorie, (SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie LIMIT 1), DateTransaction, "
    "SUM(DixMilliemes(MontantTransaction)), COUNT(*) FROM Transactions AS t WHERE +TypeTransaction = 'Retrait' "
    "AND DateTransaction >= ?1 AND DateTransaction < ?2 GROUP BY idCategorie, DateTransaction";

// La requête préparée une fois, lue colonne par colonne comme tout lecteur qui garde les
// types ; rend la somme de ses colonnes de montants (pour vérifier qu'elle lit la même chose).
class Plancher {
public:
    Plancher(sqlite3 *db, const char *sql, bool annee, bool compte = false) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        if (compte) sqlite3_bind_int64(s_, 1, kCompteMesure);
        if (annee) {
            const std::string debut = std::to_string(kAnneeListee), fin = std::to_string(kAnneeListee + 1);
            sqlite3_bind_text(s_, 1, debut.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s_, 2, fin.c_str(), -1, SQLITE_TRANSIENT);
        }
    }
    ~Plancher() { sqlite3_finalize(s_); }
    long long lire(int colonneMontant, int colonneRetrait) {
        long long somme = 0, octets = 0;
        int rc = 0;
        const int n = sqlite3_column_count(s_);
        while ((rc = sqlite3_step(s_)) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(s_, c)) {
                case SQLITE_INTEGER: {
                    const long long v = sqlite3_column_int64(s_, c);
                    if (c == colonneMontant) somme += v;
                    else if (c == colonneRetrait) somme -= v;
                    break;
                }
                case SQLITE_FLOAT: octets += sqlite3_column_double(s_, c) > 0; break;
                case SQLITE_TEXT:
                    sqlite3_column_text(s_, c);
                    octets += sqlite3_column_bytes(s_, c);
                    break;
                default: break;
                }
            }
        }
        sqlite3_reset(s_);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        benchmark::DoNotOptimize(octets);
        return somme;
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *s_ = nullptr;
};

struct Graphique {
    const char *nom;
    frmGraphiques::Onglet onglet;
    const char *sql;
    bool annee;
    int colonneMontant, colonneRetrait;
    bool compte = false;               // le compte mesuré plutôt que tous les comptes
    const char *sqlNombre = nullptr;   // seconde instruction de la même lecture
};
const Graphique kGraphiques[] = {
    {"GraphiqueSolde", frmGraphiques::OngletSolde, kSqlSolde, false, 1, 2, false, kSqlSoldeNombre},
    {"GraphiqueSoldeCompte", frmGraphiques::OngletSolde, kSqlSoldeCompte, false, 1, 2, true, kSqlSoldeCompteNombre},
    {"GraphiqueParMois", frmGraphiques::OngletParMois, kSqlParMois, true, 1, 2},
    {"GraphiqueParCategorie", frmGraphiques::OngletParCategorie, kSqlParCategorie, true, 3, -1},
};

// Le plancher d'un graphique : ses instructions, dans une seule lecture quand il y en a deux.
class PlancherGraphique {
public:
    PlancherGraphique(sqlite3 *db, const Graphique &g)
        : db_(db), g_(g), p_(db, g.sql, g.annee, g.compte),
          nombre_(g.sqlNombre ? std::make_unique<Plancher>(db, g.sqlNombre, false, g.compte) : nullptr) {}
    long long lire() {
        if (nombre_) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        const long long somme = p_.lire(g_.colonneMontant, g_.colonneRetrait);
        if (nombre_) {
            benchmark::DoNotOptimize(nombre_->lire(-1, -1));
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        }
        return somme;
    }

private:
    sqlite3 *db_;
    const Graphique &g_;
    Plancher p_;
    std::unique_ptr<Plancher> nombre_;
};

// Ce que le module de données rend, ramené au même chiffre que le plancher.
long long sommeDuModule(Base &base, const Graphique &g) {
    switch (g.onglet) {
    case frmGraphiques::OngletSolde: {
        const SoldeMensuel s = LireSoldeMensuel(base, g.compte ? CompteGraphique(kCompteMesure) : CompteGraphique());
        return (s.points.empty() ? 0 : s.points.back().solde) + s.ecartees.somme;
    }
    case frmGraphiques::OngletParMois: {
        const AnneeParMois a = LireAnneeParMois(base, kAnneeListee, {});
        long long v = a.ecartees.somme;
        for (const ChiffresMois &m : a.mois) v += m.net();
        return v;
    }
    case frmGraphiques::OngletParCategorie: {
        const RetraitsParCategorie r = LireRetraitsParCategorie(base, kAnneeListee, {});
        return r.total - r.ecartees.somme;
    }
    }
    return 0;
}

}  // namespace

void EnregistrerGraphiques(long long n, const QString &chemin) {
    const std::string suffixe = "/" + std::to_string(n);
    for (const Graphique &g : kGraphiques) {
        benchmark::RegisterBenchmark((std::string(g.nom) + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                ModBD bd(chemin);
                if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
                {
                    ConnexionPlancher brute(chemin);
                    if (PlancherGraphique(brute.db(), g).lire() !=
                        sommeDuModule(bd.base(), g))
                        throw std::runtime_error("le plancher ne lit pas les mêmes montants");
                }
                BoitesNotees boites;
                frmGraphiques fenetre(bd, boites);
                fenetre.resize(920, 600);
                fenetre.show();  // la première apparition calcule le solde ; les sélecteurs : tous, 2024
                fenetre.tabGraphiques->setCurrentIndex(g.onglet);
                fenetre.cboAnnee->setCurrentIndex(fenetre.cboAnnee->findText(QString::number(kAnneeListee)));
                fenetre.cboCompte->setCurrentIndex(fenetre.cboCompte->findData(g.compte ? kCompteMesure : 0));
                QCoreApplication::processEvents();
                QChartView *vue = fenetre.pages[static_cast<std::size_t>(g.onglet)].vue;
                for (auto _ : st) {
                    fenetre.Calculer(g.onglet);
                    benchmark::DoNotOptimize(vue->grab());
                }
                if (!boites.erreur.isEmpty()) throw std::runtime_error(boites.erreur.toStdString());
                st.counters["cible_ms"] = 250;
                st.counters["rapport_max"] = 1.25;
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();

        benchmark::RegisterBenchmark((std::string(g.nom) + ".plancher" + suffixe).c_str(), [=](benchmark::State &st) {
            try {
                ConnexionPlancher brute(chemin);
                PlancherGraphique p(brute.db(), g);
                for (auto _ : st) benchmark::DoNotOptimize(p.lire());
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

}  // namespace kesmar::mesures
