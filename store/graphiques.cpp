// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphiques.h"

#include "modBD.h"
#include "regles.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace kesmar {

namespace {

// La plus petite clé des agrégats est le jour (DateTransaction tel quel) : SQLite groupe dans
// l'ordre de l'index, sans tri, et la validité d'une date est jugée une fois par jour distinct,
// par la règle même de la saisie (un 2009-02-30 n'est pas un jour).

[[noreturn]] void trop() {
    throw ErreurBD(SQLITE_TOOBIG, QStringLiteral("les montants dépassent ce que le programme sait additionner"));
}
void ajouter(std::int64_t &somme, std::int64_t valeur) {
    if (__builtin_add_overflow(somme, valeur, &somme)) trop();
}
void soustraire(std::int64_t &somme, std::int64_t valeur) {
    if (__builtin_sub_overflow(somme, valeur, &somme)) trop();
}

std::int64_t entierOuZero(const Instruction &i, int colonne) { return i.estNull(colonne) ? 0 : i.entier(colonne); }

// Le jour d'une date lue, s'il est valide.
std::optional<QDate> jour(const Instruction &i, int colonne) {
    const ChampBrut c = i.champ(colonne);
    if (c.sorte != ChampBrut::Sorte::Texte || c.octets.size() != 10) return std::nullopt;
    const QString t = QString::fromLatin1(c.octets.data(), 10);
    if (!DateValide(t)) return std::nullopt;
    return QDate(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
}

// « AND idCompte = ?n » ; le compte est toujours lié, jamais écrit dans le texte.
QString conditionCompte(const CompteGraphique &compte, int parametre) {
    return compte ? QStringLiteral(" AND idCompte = ?%1").arg(parametre) : QString();
}

// Les lignes d'une année : un intervalle de textes quand la colonne compare en texte (l'index
// sert), Year() sinon.
struct FiltreAnnee {
    QString sql;  // condition, paramètres ?1 et ?2
    bool intervalle;
    int annee;
    void lier(Instruction &i) const {
        if (intervalle) {
            const QString debut = QStringLiteral("%1").arg(annee, 4, 10, QChar(u'0'));
            QString fin = debut;
            fin[3] = QChar(fin[3].unicode() + 1);
            i.bind(1, debut);
            i.bind(2, fin);
        } else {
            i.bind(1, annee);
        }
    }
};

FiltreAnnee filtreAnnee(Base &base, int annee) {
    const bool intervalle = DatesComparablesEnTexte(base);
    return {intervalle ? QStringLiteral("DateTransaction >= ?1 AND DateTransaction < ?2")
                       : QStringLiteral("Year(DateTransaction) = ?1"),
            intervalle, annee};
}

// Dépôts et retraits par jour : la requête des deux premiers graphiques.
const QString kSqlJours = QStringLiteral(
    "SELECT DateTransaction, "
    "SUM(CASE WHEN TypeTransaction = 'Dépôt' THEN DixMilliemes(MontantTransaction) END), "
    "SUM(CASE WHEN TypeTransaction = 'Retrait' THEN DixMilliemes(MontantTransaction) END), "
    "COUNT(*) FROM Transactions WHERE %1 GROUP BY DateTransaction ORDER BY DateTransaction");

QString texteCategorieAbsente(const Valeur &id) {
    if (id.estEntier()) return QStringLiteral("(catégorie n° %1 absente)").arg(id.versEntier());
    return QStringLiteral("(catégorie « %1 » absente)").arg(TexteValeur(id));
}

}  // namespace

SoldeMensuel LireSoldeMensuel(Base &base, const CompteGraphique &compte) {
    Instruction i(base, kSqlJours.arg(compte ? QStringLiteral("idCompte = ?1") : QStringLiteral("1")));
    if (compte) i.bind(1, *compte);
    SoldeMensuel s;
    std::map<int, std::int64_t> parMois;  // année × 12 + mois − 1
    while (i.step()) {
        std::int64_t net = entierOuZero(i, 1);
        soustraire(net, entierOuZero(i, 2));
        if (const auto j = jour(i, 0)) {
            ajouter(parMois[j->year() * 12 + j->month() - 1], net);
        } else {
            s.ecartees.nb += i.entier(3);
            ajouter(s.ecartees.somme, net);
        }
    }
    if (parMois.empty()) return s;
    std::int64_t solde = 0;
    auto it = parMois.begin();
    for (int m = parMois.begin()->first; m <= parMois.rbegin()->first; ++m) {
        if (it != parMois.end() && it->first == m) ajouter(solde, (it++)->second);
        s.points.push_back({QDate(m / 12, m % 12 + 1, 1).addMonths(1).addDays(-1), solde});
    }
    return s;
}

bool AnneeParMois::vide() const {
    return std::all_of(mois.begin(), mois.end(), [](const ChiffresMois &m) { return m.nb == 0; });
}

AnneeParMois LireAnneeParMois(Base &base, int annee, const CompteGraphique &compte) {
    AnneeParMois a;
    if (annee < 1 || annee > 9999) return a;
    const FiltreAnnee f = filtreAnnee(base, annee);
    Instruction i(base, kSqlJours.arg(f.sql + conditionCompte(compte, 3)));
    f.lier(i);
    if (compte) i.bind(3, *compte);
    while (i.step()) {
        const std::int64_t depots = entierOuZero(i, 1), retraits = entierOuZero(i, 2), nb = i.entier(3);
        const auto j = jour(i, 0);
        if (j && j->year() == annee) {
            ChiffresMois &m = a.mois[static_cast<std::size_t>(j->month() - 1)];
            ajouter(m.depots, depots);
            ajouter(m.retraits, retraits);
            m.nb += nb;
        } else {
            a.ecartees.nb += nb;
            ajouter(a.ecartees.somme, depots);
            soustraire(a.ecartees.somme, retraits);
        }
    }
    return a;
}

RetraitsParCategorie LireRetraitsParCategorie(Base &base, int annee, const CompteGraphique &compte) {
    RetraitsParCategorie r;
    if (annee < 1 || annee > 9999) return r;
    const FiltreAnnee f = filtreAnnee(base, annee);
    // Le nom vient avec chaque groupe : une seule requête, un seul état du fichier. « + » ôte le
    // type de l'index : sans lui, SQLite lirait tous les retraits par l'index des types au lieu
    // du seul intervalle de l'année.
    Instruction i(base,
                  QStringLiteral("SELECT idCategorie, (SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie "
                                 "LIMIT 1), DateTransaction, SUM(DixMilliemes(MontantTransaction)), COUNT(*) "
                                 "FROM Transactions AS t WHERE +TypeTransaction = 'Retrait' AND %1%2 "
                                 "GROUP BY idCategorie, DateTransaction")
                      .arg(f.sql, conditionCompte(compte, 3)));
    f.lier(i);
    if (compte) i.bind(3, *compte);
    // Une clé par catégorie : Null et 0 (« aucune catégorie ») n'en font qu'une.
    std::map<QString, std::size_t> rang;
    while (i.step()) {
        const std::int64_t somme = entierOuZero(i, 3), nb = i.entier(4);
        const auto j = jour(i, 2);
        if (!j || j->year() != annee) {
            r.ecartees.nb += nb;
            soustraire(r.ecartees.somme, somme);
            continue;
        }
        const Valeur id = i.colonne(0);
        const bool sans = id.estNull() || ((id.estEntier() || id.estReel()) && id.versDouble() == 0);
        const QString cle = sans ? QString() : (id.estTexte() ? u't' : u'n') + id.versTexte();
        auto [it, nouveau] = rang.try_emplace(cle, r.categories.size());
        if (nouveau) {
            PartCategorie p;
            p.nom = sans ? kSansCategorie : i.estNull(1) ? texteCategorieAbsente(id) : i.texte(1);
            r.categories.push_back(p);
        }
        PartCategorie &p = r.categories[it->second];
        ajouter(p.retraits, somme);
        p.nb += nb;
        ajouter(r.total, somme);
    }
    // Une catégorie dont les retraits s'annulent (montants à contresens) ne prend rien.
    std::erase_if(r.categories, [](const PartCategorie &p) { return p.retraits == 0; });
    std::stable_sort(r.categories.begin(), r.categories.end(), [](const PartCategorie &a, const PartCategorie &b) {
        return a.retraits != b.retraits ? a.retraits > b.retraits : QString::localeAwareCompare(a.nom, b.nom) < 0;
    });
    for (PartCategorie &p : r.categories)
        p.part = r.total > 0 ? static_cast<double>(p.retraits) / static_cast<double>(r.total) : 0;
    return r;
}

QString TexteMontantGraphique(std::int64_t dixMilliemes) {
    return TexteCentimes(dixMilliemes, true) + QStringLiteral("\u00a0$");
}

}  // namespace kesmar
