// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphiques.h"

#include "modBD.h"
#include "regles.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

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
    if (c.sorte != ChampBrut::Sorte::Texte) return std::nullopt;
    return JourValide(c.octets);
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

const QString kTableSommes = QStringLiteral("kesmar_graphiques");
const char *const kDeclencheursSommes[] = {"kesmar_graphiques_apres_ajout", "kesmar_graphiques_apres_suppression",
                                           "kesmar_graphiques_apres_modification"};

// Ce qu'une ligne (nommée r dans le texte SQL) ajoute : clé, dépôt, retrait.
QString cleJour(const QString &r) { return QStringLiteral("ifnull(%1.DateTransaction, '')").arg(r); }
QString cleCompte(const QString &r) { return QStringLiteral("ifnull(%1.idCompte, '')").arg(r); }
QString partType(const QString &r, const QString &type) {
    return QStringLiteral("CASE WHEN %1.TypeTransaction = '%2' THEN ifnull(%3, 0) ELSE 0 END")
        .arg(r, type, SqlDixMilliemesIntegre(r + QStringLiteral(".MontantTransaction")));
}
QString conditionCle(const QString &r) {
    return QStringLiteral("DateTransaction = %1 AND idCompte = %2").arg(cleJour(r), cleCompte(r));
}
// Une instruction, une recherche dans la clé. La règle de conflit de l'écriture qui déclenche
// (INSERT OR REPLACE…) ne prend pas le pas sur un ON CONFLICT … DO UPDATE.
// source : la table lue (« FROM Transactions AS t »), vide dans un déclencheur.
QString sqlUpsert(const QString &table, const QString &r, const QString &source) {
    return QStringLiteral("INSERT INTO %1 (DateTransaction, idCompte, Credits, Debits, Nb) "
                          "SELECT %2, %3, %4, %5, 1%6 WHERE true "
                          "ON CONFLICT (DateTransaction, idCompte) DO UPDATE SET Credits = Credits + excluded.Credits, "
                          "Debits = Debits + excluded.Debits, Nb = Nb + 1")
        .arg(table, cleJour(r), cleCompte(r), partType(r, kDepot), partType(r, kRetrait), source);
}
QString sqlAjout(const QString &r) { return QStringLiteral("  %1;\n").arg(sqlUpsert(kTableSommes, r, QString())); }
QString sqlRetrait(const QString &r) {
    return QStringLiteral("  UPDATE kesmar_graphiques SET Credits = Credits - (%2), Debits = Debits - (%3), "
                          "Nb = Nb - 1 WHERE %1;\n"
                          "  DELETE FROM kesmar_graphiques WHERE %1 AND Nb = 0;\n")
        .arg(conditionCle(r), partType(r, kDepot), partType(r, kRetrait));
}
// Credits : les dépôts, Debits : les retraits, Nb : les lignes du jour (tous types).
// Colonnes sans type (aucune affinité) : les valeurs restent telles que les transactions les
// ont ; une somme qui déborde devient un réel (SQLite) et la lecture s'en aperçoit.
QString sqlTableSommes(const QString &nom) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (DateTransaction NOT NULL, idCompte NOT NULL, "
                          "Credits NOT NULL, Debits NOT NULL, Nb NOT NULL, "
                          "PRIMARY KEY (DateTransaction, idCompte)) WITHOUT ROWID;\n")
        .arg(nom);
}
// Remplit une table vide de ce modèle d'après les transactions, aux mêmes règles que les
// déclencheurs (débordement compris).
void remplirSommes(Base &base, const QString &nom) {
    base.executer(sqlUpsert(nom, QStringLiteral("t"), QStringLiteral(" FROM Transactions AS t")));
}

bool declencheurExiste(Base &base, const char *nom) {
    Instruction i(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?"));
    i.bind(1, QString::fromLatin1(nom));
    return i.step();
}

// Le solde lu dans les sommes par jour ; rien si elles ne sont pas sûres (absentes, une somme
// débordée, ou un nombre de lignes qui n'est plus celui de la table : une écriture passée à côté
// des déclencheurs, comme un INSERT OR REPLACE qui efface sans les déclencher).
std::optional<SoldeMensuel> soldeParSommes(Base &base, const CompteGraphique &compte) {
    if (EtatSommesGraphiques(base) != EtatIndex::Pret) return std::nullopt;
    Instruction i(base, compte ? QStringLiteral("SELECT DateTransaction, Credits, Debits, Nb FROM kesmar_graphiques "
                                                "WHERE idCompte = ?1")
                               : QStringLiteral("SELECT DateTransaction, Credits, Debits, Nb FROM kesmar_graphiques"));
    if (compte) i.bind(1, *compte);
    PliageSolde pliage;
    std::int64_t lignes = 0;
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
        ajouter(lignes, n.entier);
        std::int64_t net = dep.entier;
        soustraire(net, ret.entier);
        pliage.ajouterJour(mois, net, n.entier);
    }
    Instruction total(base, compte ? QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE idCompte = ?1")
                                   : QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    if (compte) total.bind(1, *compte);
    total.step();
    if (total.entier(0) != lignes) return std::nullopt;
    return pliage.finir();
}

}  // namespace

SoldeMensuel LireSoldeMensuel(Base &base, const CompteGraphique &compte) {
    // Une seule lecture : l'état des sommes, leurs lignes et le nombre de transactions d'un même état du fichier.
    std::optional<TransactionBD> lecture;
    if (sqlite3_get_autocommit(base.handle())) lecture.emplace(base, false);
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
    if (lecture) lecture->valider();
    return std::move(*s);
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

// ---------------------------------------------------------------- sommes par jour

QString SqlDixMilliemesIntegre(const QString &expr) {
    // x × 10 000, puis l'entier le plus proche, le pair à égalité. Sous 2^51 en valeur absolue,
    // ajouter puis ôter 1,5 × 2^52 arrondit ainsi (SQLite calcule en doubles IEEE, au plus
    // proche) ; au-delà il reste au plus une demie, tranchée à la main ; hors des entiers de
    // 64 bits (l'infini compris) et pour ce qui n'est pas un nombre, Null.
    const QString x = QStringLiteral("(%1)").arg(expr);
    const QString y = x + QStringLiteral(" * 10000.0");
    const QString t = QStringLiteral("CAST(%1 AS INTEGER)").arg(y);
    return QStringLiteral("CASE WHEN typeof(%1) NOT IN ('integer', 'real') THEN NULL "
                          "WHEN abs(%2) < 2251799813685248.0 "
                          "THEN CAST((%2 + 6755399441055744.0) - 6755399441055744.0 AS INTEGER) "
                          "WHEN %2 >= -9223372036854775808.0 AND %2 < 9223372036854775808.0 "
                          "THEN %3 + ((%2 - %3) = 0.5 AND %3 % 2 <> 0) - ((%2 - %3) = -0.5 AND %3 % 2 <> 0) END")
        .arg(x, y, t);
}

namespace {

// Les trois déclencheurs (nom, CREATE TRIGGER IF NOT EXISTS … END). Celui de l'ajout ne fait
// rien pendant une écriture groupée (TableEcritureGroupee), qui ajoute ses lignes d'un coup
// (SqlAjoutsGroupesSommes) ; un fichier qui en a l'ancienne forme, sans cette condition, reste
// juste, ligne à ligne.
std::vector<std::pair<QString, QString>> declencheursSommes(bool groupee = true) {
    const QString n = QStringLiteral("new"), o = QStringLiteral("old");
    return {
        {QLatin1String(kDeclencheursSommes[0]),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON Transactions %2BEGIN\n%3END")
             .arg(QLatin1String(kDeclencheursSommes[0]),
                  groupee ? QStringLiteral("WHEN %1 ").arg(SqlHorsEcritureGroupee()) : QString(), sqlAjout(n))},
        {QLatin1String(kDeclencheursSommes[1]),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON Transactions BEGIN\n%2END")
             .arg(QLatin1String(kDeclencheursSommes[1]), sqlRetrait(o))},
        {QLatin1String(kDeclencheursSommes[2]),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF DateTransaction, TypeTransaction, "
                        "MontantTransaction, idCompte ON Transactions BEGIN\n%2END")
             .arg(QLatin1String(kDeclencheursSommes[2]), sqlRetrait(o) + sqlAjout(n))},
    };
}

}  // namespace

QString SqlSommesGraphiques() {
    // La table de l'écriture groupée avant les déclencheurs : celui de l'ajout la lit.
    QString sql = sqlTableSommes(kTableSommes) + SqlTableEcritureGroupee() + u'\n';
    for (const auto &[nom, texte] : declencheursSommes()) sql += texte + QStringLiteral(";\n");
    return sql;
}

std::vector<std::pair<QString, QString>> DeclencheursSommesGraphiques(bool groupee) {
    auto d = declencheursSommes(groupee);
    for (auto &[nom, texte] : d) texte.replace(QStringLiteral("CREATE TRIGGER IF NOT EXISTS "), QStringLiteral("CREATE TRIGGER "));
    return d;
}

QString SqlAjoutsGroupesSommes() {
    // Ce que le déclencheur d'ajout aurait fait pour les transactions de clés ?1 à ?2 : une ligne
    // par (jour, compte), ajoutée à celle qui est là. Les mêmes expressions, donc les mêmes
    // arrondis ; des montants tous positifs (ceux d'un relevé) débordent ensemble ou pas du tout.
    const QString t = QStringLiteral("t");
    return QStringLiteral("INSERT INTO kesmar_graphiques (DateTransaction, idCompte, Credits, Debits, Nb) "
                          "SELECT %1, %2, SUM(%3), SUM(%4), COUNT(*) FROM Transactions AS t "
                          "WHERE t.IndexTransaction BETWEEN ?1 AND ?2 GROUP BY 1, 2 "
                          "ON CONFLICT (DateTransaction, idCompte) DO UPDATE SET Credits = Credits + excluded.Credits, "
                          "Debits = Debits + excluded.Debits, Nb = Nb + excluded.Nb")
        .arg(cleJour(t), cleCompte(t), partType(t, kDepot), partType(t, kRetrait));
}

EtatIndex EtatSommesGraphiques(Base &base) {
    int declencheurs = 0;
    for (const char *d : kDeclencheursSommes)
        if (declencheurExiste(base, d)) ++declencheurs;
    // Sans sa table, un déclencheur qui la lit ferait échouer chaque ajout.
    if (declencheurs > 0 && EtatTableAnnexe(base, TableEcritureGroupee()) == EtatAnnexe::Absente) {
        Instruction lit(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ? AND "
                                             "instr(sql, 'kesmar_ecriture_groupee') > 0"));
        lit.bind(1, QLatin1String(kDeclencheursSommes[0]));
        if (lit.step()) return EtatIndex::Incomplet;
    }
    switch (EtatTableAnnexe(base, TableAnnexeNommee(kTableSommes))) {
    case EtatAnnexe::Absente: return declencheurs == 0 ? EtatIndex::Absent : EtatIndex::Incomplet;
    case EtatAnnexe::Etrangere: return EtatIndex::Etranger;
    case EtatAnnexe::Conforme: break;
    }
    return declencheurs == 3 ? EtatIndex::Pret : EtatIndex::Incomplet;
}

void SupprimerSommesGraphiques(Base &base) {
    const EtatIndex etat = EtatSommesGraphiques(base);
    for (const char *d : kDeclencheursSommes) base.executer(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(d)));
    RetirerEcritureGroupeeInutile(base);
    // Une table étrangère de ce nom n'est pas à nous : elle reste.
    if (etat != EtatIndex::Etranger) base.executer(QStringLiteral("DROP TABLE IF EXISTS kesmar_graphiques"));
}

void CreerSommesGraphiques(Base &base) {
    if (EtatSommesGraphiques(base) == EtatIndex::Etranger)
        throw ErreurBD(SQLITE_MISMATCH, MessageTableEtrangere(TableAnnexeNommee(kTableSommes)));
    SupprimerSommesGraphiques(base);
    base.executer(sqlTableSommes(kTableSommes));
    remplirSommes(base, kTableSommes);
    base.executer(SqlSommesGraphiques());
}

std::int64_t EcartsSommesGraphiques(Base &base) {
    const QString verif = QStringLiteral("kesmar_graphiques_verif");
    base.executer(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(verif));
    base.executer(sqlTableSommes(QStringLiteral("temp.") + verif));
    std::int64_t ecarts = 0;
    try {
        remplirSommes(base, QStringLiteral("temp.") + verif);
        const QString colonnes = QStringLiteral("DateTransaction, idCompte, Credits, Debits, Nb");
        // Une clé comptée une fois, qu'elle manque d'un côté ou diffère.
        Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM (SELECT DateTransaction, idCompte FROM (SELECT %1 "
                                           "FROM main.kesmar_graphiques EXCEPT SELECT %1 FROM temp.%2) UNION "
                                           "SELECT DateTransaction, idCompte FROM (SELECT %1 FROM temp.%2 EXCEPT "
                                           "SELECT %1 FROM main.kesmar_graphiques))")
                               .arg(colonnes, verif));
        i.step();
        ecarts = i.entier(0);
    } catch (...) {
        base.executer(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(verif));
        throw;
    }
    base.executer(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(verif));
    return ecarts;
}

}  // namespace kesmar
