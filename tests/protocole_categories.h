// SPDX-License-Identifier: GPL-3.0-or-later
// Mesure des propositions de catégories, reproductible : sur un registre étiqueté trié par date,
// apprendre sur les 80 % les plus anciens, proposer pour les 20 % les plus récents. Trois
// proposeurs sur le même partage : le nôtre, la correspondance exacte des détails, et un vote
// bayésien naïf sur les mots (les mots séparés par des blancs, seuil de 90 %).
// Sert à l'essai (tst_protocole_categories) et au programme de mesure (bench/).
#pragma once

#include "apprentissage.h"
#include "regles.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kesmar::protocole {

struct LigneEtiquetee {
    QString date, compte, type, categorie, marchand, details;
    double montant = 0;
};

// Le CSV de tests/donnees : date;compte;type;montant;categorie;marchand;details (en-tête, UTF-8).
inline std::vector<LigneEtiquetee> LireRegistreEtiquete(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("registre étiqueté illisible : " + chemin.toStdString());
    std::vector<LigneEtiquetee> lignes;
    const QStringList texte = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype k = 1; k < texte.size(); ++k) {
        const QStringList c = texte[k].split(u';');
        if (c.size() < 7) continue;
        // Les détails sont la dernière colonne : un « ; » qu'ils contiendraient y reste.
        lignes.push_back({c[0], c[1], c[2], c[4], c[5], c.mid(6).join(u';'), c[3].toDouble()});
    }
    std::stable_sort(lignes.begin(), lignes.end(), [](const auto &a, const auto &b) { return a.date < b.date; });
    return lignes;
}

// Une proposition : la catégorie (vide : aucune idée) et sa confiance.
struct Avis {
    QString categorie;
    double confiance = 0;
};

class Proposeur {
public:
    virtual ~Proposeur() = default;
    virtual QString nom() const = 0;
    virtual double seuil() const = 0;
    virtual void apprendre(const LigneEtiquetee &l) = 0;
    virtual Avis proposer(const LigneEtiquetee &l) = 0;
};

// Le nôtre : ce que fait le programme (ApprentissageMemoire, ProposerAppris), les noms des
// comptes et catégories tenant lieu d'ids.
class ProposeurKesmar : public Proposeur {
public:
    QString nom() const override { return QStringLiteral("kesmar"); }
    double seuil() const override { return kSeuilConfiance; }
    void apprendre(const LigneEtiquetee &l) override { memoire_.apprendre(l.details, l.type, id(comptes_, l.compte), id(categories_, l.categorie)); }
    Avis proposer(const LigneEtiquetee &l) override {
        const Proposition p = ProposerAppris(memoire_, l.details, l.type, id(comptes_, l.compte), {}, categories_.size());
        if (!p.idCategorie) return {};
        return {noms_.value(*p.idCategorie), p.confiance};
    }

private:
    std::int64_t id(QHash<QString, std::int64_t> &table, const QString &nom) {
        auto it = table.find(nom);
        if (it == table.end()) {
            it = table.insert(nom, table.size() + 1);
            if (&table == &categories_) noms_.insert(*it, nom);
        }
        return *it;
    }
    ApprentissageMemoire memoire_;
    QHash<QString, std::int64_t> comptes_, categories_;
    QHash<std::int64_t, QString> noms_;
};

// Première référence : les détails exactement les mêmes ; la catégorie la plus fréquente.
class ProposeurExact : public Proposeur {
public:
    QString nom() const override { return QStringLiteral("détails exacts"); }
    double seuil() const override { return 0.9; }
    void apprendre(const LigneEtiquetee &l) override { ++vus_[l.details][l.categorie]; }
    Avis proposer(const LigneEtiquetee &l) override {
        const auto it = vus_.constFind(l.details);
        if (it == vus_.constEnd()) return {};
        int total = 0, meilleur = 0;
        QString c;
        for (auto [cat, n] : *it) {
            total += n;
            if (n > meilleur) {
                meilleur = n;
                c = cat;
            }
        }
        return {c, static_cast<double>(meilleur) / total};
    }

private:
    QHash<QString, std::map<QString, int>> vus_;
};

// Seconde référence : le vote bayésien des logiciels du domaine. Les mots du libellé séparés
// par des blancs (en minuscules), pour chacun la part de chaque catégorie ; probabilité
// combinée Π p / (Π p + Π (1 − p)) ; proposée au-dessus de 90 %.
class ProposeurBayes : public Proposeur {
public:
    QString nom() const override { return QStringLiteral("vote bayésien des mots"); }
    double seuil() const override { return 0.9; }
    void apprendre(const LigneEtiquetee &l) override {
        for (const QString &m : mots(l.details)) {
            ++mots_[m][l.categorie];
            ++total_[m];
        }
        categories_.insert(l.categorie, true);
    }
    Avis proposer(const LigneEtiquetee &l) override {
        Avis meilleur;
        const QStringList m = mots(l.details);
        for (auto c = categories_.constBegin(); c != categories_.constEnd(); ++c) {
            double produit = 1, inverse = 1;
            bool vu = false;
            for (const QString &mot : m) {
                const auto t = total_.constFind(mot);
                if (t == total_.constEnd()) continue;
                vu = true;
                const double p = static_cast<double>(mots_[mot].value(c.key(), 0)) / *t;
                produit *= p;
                inverse *= 1 - p;
            }
            if (!vu || produit + inverse == 0) continue;
            const double prob = produit / (produit + inverse);
            if (prob > meilleur.confiance) meilleur = {c.key(), prob};
        }
        return meilleur;
    }

private:
    static QStringList mots(const QString &details) { return details.toLower().split(u' ', Qt::SkipEmptyParts); }
    QHash<QString, QHash<QString, int>> mots_;
    QHash<QString, int> total_;
    QHash<QString, bool> categories_;
};

struct Mesure {
    int n = 0;                 // lignes proposées (la part récente)
    double top1 = 0;           // justes à pleine couverture (sans idée : fausse)
    double precision = 0;      // justes parmi celles au-dessus du seuil
    double couverture = 0;     // part des lignes au-dessus du seuil
    std::vector<std::pair<double, bool>> avis;  // confiance, juste ; pour comparer à couverture égale
    // La précision des « couverture » plus confiantes.
    double precisionA(double part) const {
        std::vector<std::pair<double, bool>> tries = avis;
        std::stable_sort(tries.begin(), tries.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        const std::size_t k = static_cast<std::size_t>(std::ceil(part * static_cast<double>(tries.size()) - 1e-9));
        if (k == 0) return 1;
        int justes = 0;
        for (std::size_t i = 0; i < k && i < tries.size(); ++i) justes += tries[i].second;
        return static_cast<double>(justes) / static_cast<double>(k);
    }
};

// Apprend sur les lignes [0, coupe), propose pour [coupe, fin) ; seuil < 0 : celui du proposeur.
inline Mesure Mesurer(const std::vector<LigneEtiquetee> &lignes, std::size_t coupe, std::size_t fin, Proposeur &p,
                        double seuil = -1) {
    if (seuil < 0) seuil = p.seuil();
    for (std::size_t k = 0; k < coupe; ++k) p.apprendre(lignes[k]);
    Mesure r;
    int justes = 0, proposees = 0, justesProposees = 0;
    for (std::size_t k = coupe; k < fin; ++k) {
        const Avis a = p.proposer(lignes[k]);
        const bool juste = !a.categorie.isEmpty() && a.categorie == lignes[k].categorie;
        ++r.n;
        justes += juste;
        if (!a.categorie.isEmpty() && a.confiance >= seuil) {
            ++proposees;
            justesProposees += juste;
        }
        r.avis.emplace_back(a.categorie.isEmpty() ? -1.0 : a.confiance, juste);
    }
    if (r.n == 0) return r;
    r.top1 = static_cast<double>(justes) / r.n;
    r.couverture = static_cast<double>(proposees) / r.n;
    r.precision = proposees ? static_cast<double>(justesProposees) / proposees : 1;
    return r;
}

// Le partage du protocole : 80 % anciens, 20 % récents.
inline std::size_t Coupe(std::size_t n) { return n * 8 / 10; }

// La part des lignes récentes dont le marchand n'apparaît qu'une fois dans tout le registre.
inline double PartVusUneFois(const std::vector<LigneEtiquetee> &lignes) {
    QHash<QString, int> n;
    for (const auto &l : lignes) ++n[l.marchand];
    int uneFois = 0, total = 0;
    for (std::size_t k = Coupe(lignes.size()); k < lignes.size(); ++k) {
        ++total;
        uneFois += n[lignes[k].marchand] <= 1;
    }
    return total ? static_cast<double>(uneFois) / total : 0;
}

template <class P>
Mesure MesurerProtocole(const std::vector<LigneEtiquetee> &lignes, double seuil = -1) {
    P p;
    return Mesurer(lignes, Coupe(lignes.size()), lignes.size(), p, seuil);
}

// Le choix du seuil sur la part d'apprentissage seule : ses 80 % anciens apprennent, ses 20 %
// récents valident. Rend le résultat de cette validation au seuil donné.
template <class P>
Mesure ValiderSurApprentissage(const std::vector<LigneEtiquetee> &lignes, double seuil) {
    const std::size_t apprentissage = Coupe(lignes.size());
    P p;
    return Mesurer(lignes, Coupe(apprentissage), apprentissage, p, seuil);
}

}  // namespace kesmar::protocole
