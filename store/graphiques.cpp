// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphiques.h"

#include "lectures.h"
#include "regles.h"
#include "tablesAnnexes.h"
#include "liensVirements.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <map>
#include <string>

namespace kesmar {

namespace {

// La plus petite clé des agrégats est le jour (DateTransaction tel quel) : SQLite groupe dans
// l'ordre de l'index, sans tri, et la validité d'une date est jugée une fois par jour distinct,
// par la règle même de la saisie (un 2009-02-30 n'est pas un jour).

[[noreturn]] void trop() {
    throw Refus(QStringLiteral("les montants dépassent ce que le programme sait additionner"));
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
    if (c.sorte != ChampBrut::Sorte::Texte) return std::nullopt;
    return JourValide(c.octets);
}

// « AND idCompte = ?n » ; le compte est toujours lié, jamais écrit dans le texte.
QString conditionCompte(const CompteGraphique &compte, int parametre) {
    return compte ? QStringLiteral(" AND idCompte = ?%1").arg(parametre) : QString();
}

// « AND … » qui écarte les deux lignes de chaque virement ; rien sans table des virements (ou
// avec une table de ce nom faite par un autre programme, qui n'est pas lue).
QString horsVirements(Base &base) { return SqlVirements(base, QStringLiteral("IndexTransaction")); }

// Lignes des virements de l'année (du compte), celles que horsVirements écarte.
std::int64_t compterVirements(Base &base, const QString &filtre, const std::function<void(Instruction &)> &lier) {
    const QString virements = SqlVirements(base, QStringLiteral("IndexTransaction"), true);
    if (virements.isEmpty()) return 0;
    Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE %1").arg(filtre) + virements);
    lier(i);
    i.step();
    return i.entier(0);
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

namespace {

// Le solde se construit jour par jour : chaque jour distinct (ses octets tels quels) est jugé une
// fois, plié dans son mois s'il est valide, compté à part sinon.
// Le mois d'un jour valide : année × 12 + mois − 1 (QDate::year() refait le calendrier à
// chaque appel : on le prend une fois par jour distinct).
std::optional<int> cleMois(const std::optional<QDate> &j) {
    if (!j) return std::nullopt;
    return j->year() * 12 + j->month() - 1;
}

class PliageSolde {
public:
    void ajouterJour(const std::optional<int> &mois, std::int64_t net, std::int64_t nb) {
        if (mois) {
            ajouter(parMois_[*mois], net);
        } else {
            s_.ecartees.nb += nb;
            ajouter(s_.ecartees.somme, net);
        }
    }
    SoldeMensuel finir() {
        if (parMois_.empty()) return std::move(s_);
        std::int64_t solde = 0;
        auto it = parMois_.begin();
        for (int m = parMois_.begin()->first; m <= parMois_.rbegin()->first; ++m) {
            if (it != parMois_.end() && it->first == m) ajouter(solde, (it++)->second);
            s_.points.push_back({QDate(m / 12, m % 12 + 1, 1).addMonths(1).addDays(-1), solde});
        }
        return std::move(s_);
    }

private:
    SoldeMensuel s_;
    std::map<int, std::int64_t> parMois_;  // année × 12 + mois − 1
};

// Le solde lu dans les sommes par jour ; rien si elles ne sont pas prêtes ou qu'une somme a débordé.
std::optional<SoldeMensuel> soldeParSommes(Base &base, const CompteGraphique &compte) {
    if (EtatSommesGraphiques(base) != EtatIndex::Pret) return std::nullopt;
    Instruction i(base, compte ? QStringLiteral("SELECT DateTransaction, Credits, Debits, Nb FROM kesmar_graphiques "
                                                "WHERE idCompte = ?1")
                               : QStringLiteral("SELECT DateTransaction, Credits, Debits, Nb FROM kesmar_graphiques"));
    if (compte) i.bind(1, *compte);
    PliageSolde pliage;
    // Les lignes viennent dans l'ordre des jours (la clé) : les comptes d'un même jour se suivent,
    // et la date n'est jugée qu'à son premier passage.
    char precedent[10] = {};
    bool dejaVu = false;
    std::optional<int> mois;
    while (i.step()) {
        const ChampBrut dep = i.champ(1), ret = i.champ(2), n = i.champ(3);
        if (dep.sorte != ChampBrut::Sorte::Entier || ret.sorte != ChampBrut::Sorte::Entier ||
            n.sorte != ChampBrut::Sorte::Entier)
            return std::nullopt;
        const ChampBrut d = i.champ(0);
        if (d.sorte != ChampBrut::Sorte::Texte || d.octets.size() != 10) {
            mois.reset();
            dejaVu = false;
        } else if (!dejaVu || std::memcmp(precedent, d.octets.data(), 10) != 0) {
            mois = cleMois(jour(i, 0));
            std::memcpy(precedent, d.octets.data(), 10);
            dejaVu = true;
        }
        std::int64_t net = dep.entier;
        soustraire(net, ret.entier);
        pliage.ajouterJour(mois, net, n.entier);
    }
    return pliage.finir();
}

}  // namespace

SoldeMensuel LireSoldeMensuel(Base &base, const CompteGraphique &compte) {
    // Une seule lecture : l'état des sommes et leurs lignes d'un même état du fichier.
    LectureBD lecture(base);
    std::optional<SoldeMensuel> s = soldeParSommes(base, compte);
    if (!s) {
        Instruction i(base, kSqlJours.arg(compte ? QStringLiteral("idCompte = ?1") : QStringLiteral("1")));
        if (compte) i.bind(1, *compte);
        PliageSolde pliage;
        while (i.step()) {
            std::int64_t net = entierOuZero(i, 1);
            soustraire(net, entierOuZero(i, 2));
            pliage.ajouterJour(cleMois(jour(i, 0)), net, i.entier(3));
        }
        s = pliage.finir();
    }
    lecture.finir();
    return std::move(*s);
}

bool AnneeParMois::vide() const {
    return std::all_of(mois.begin(), mois.end(), [](const ChiffresMois &m) { return m.nb == 0; });
}

AnneeParMois LireAnneeParMois(Base &base, int annee, const CompteGraphique &compte) {
    AnneeParMois a;
    if (annee < 1 || annee > 9999) return a;
    const FiltreAnnee f = FiltreAnneeDe(base, annee);
    const auto lier = [&](Instruction &i) {
        f.lier(i);
        if (compte) i.bind(3, *compte);
    };
    Instruction i(base, kSqlJours.arg(f.sql + conditionCompte(compte, 3) + horsVirements(base)));
    lier(i);
    a.nbVirements = compterVirements(base, f.sql + conditionCompte(compte, 3), lier);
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
    const FiltreAnnee f = FiltreAnneeDe(base, annee);
    // Le nom vient avec chaque groupe : une seule requête, un seul état du fichier. « + » ôte le
    // type de l'index : sans lui, SQLite lirait tous les retraits par l'index des types au lieu
    // du seul intervalle de l'année.
    Instruction i(base,
                  QStringLiteral("SELECT idCategorie, (SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie "
                                 "LIMIT 1), DateTransaction, SUM(DixMilliemes(MontantTransaction)), COUNT(*) "
                                 "FROM Transactions AS t WHERE +TypeTransaction = 'Retrait' AND %1%2%3 "
                                 "GROUP BY idCategorie, DateTransaction")
                      .arg(f.sql, conditionCompte(compte, 3), horsVirements(base)));
    const auto lier = [&](Instruction &x) {
        f.lier(x);
        if (compte) x.bind(3, *compte);
    };
    lier(i);
    r.nbVirements = compterVirements(base, QStringLiteral("+TypeTransaction = 'Retrait' AND ") + f.sql +
                                               conditionCompte(compte, 3), lier);
    // Une clé par catégorie : Null et 0 (« aucune catégorie ») n'en font qu'une.
    std::map<QString, std::size_t> rang;
    // Les groupes d'une catégorie se suivent (GROUP BY idCategorie d'abord) : un id identique au
    // précédent, octet pour octet, reprend son rang sans refaire la clé (des milliers de jours).
    ChampBrut::Sorte sortePrecedente = ChampBrut::Sorte::Blob;
    std::int64_t entierPrecedent = 0;
    double reelPrecedent = 0;
    std::string textePrecedent;
    std::size_t rangPrecedent = 0;
    bool dejaVu = false;
    while (i.step()) {
        const std::int64_t somme = entierOuZero(i, 3), nb = i.entier(4);
        const auto j = jour(i, 2);
        if (!j || j->year() != annee) {
            r.ecartees.nb += nb;
            soustraire(r.ecartees.somme, somme);
            continue;
        }
        const ChampBrut brut = i.champ(0);
        const bool memeId = dejaVu && brut.sorte == sortePrecedente &&
                            (brut.sorte == ChampBrut::Sorte::Null ||
                             (brut.sorte == ChampBrut::Sorte::Entier && brut.entier == entierPrecedent) ||
                             (brut.sorte == ChampBrut::Sorte::Reel &&
                              std::memcmp(&brut.reel, &reelPrecedent, sizeof reelPrecedent) == 0) ||
                             (brut.sorte == ChampBrut::Sorte::Texte && brut.octets == textePrecedent));
        if (!memeId) {
            const Valeur id = i.colonne(0);
            const bool sans = id.estNull() || ((id.estEntier() || id.estReel()) && id.versDouble() == 0);
            const QString cle = sans ? QString() : (id.estTexte() ? u't' : u'n') + id.versTexte();
            auto [it, nouveau] = rang.try_emplace(cle, r.categories.size());
            if (nouveau) {
                PartCategorie p;
                p.nom = sans ? kSansCategorie : i.estNull(1) ? texteCategorieAbsente(id) : i.texte(1);
                r.categories.push_back(p);
            }
            rangPrecedent = it->second;
            // Un blob n'est jamais repris : sa clé passe par le texte de la valeur.
            dejaVu = brut.sorte != ChampBrut::Sorte::Blob;
            sortePrecedente = brut.sorte;
            entierPrecedent = brut.entier;
            reelPrecedent = brut.reel;
            textePrecedent.assign(brut.octets);
        }
        PartCategorie &p = r.categories[rangPrecedent];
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


}  // namespace kesmar
