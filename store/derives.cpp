// SPDX-License-Identifier: GPL-3.0-or-later
#include "derives.h"

#include "regles.h"
#include "sqlite.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <vector>

namespace kesmar {

namespace {

// ---------------------------------------------------------------- règles en SQL de base

// Une colonne de la ligne lue : new.X, old.X, t.X…
using Ligne = std::function<QString(const char *colonne)>;
Ligne ligne(const QString &nom) {
    return [nom](const char *c) { return nom + u'.' + QLatin1String(c); };
}
const Ligne kNew = ligne(QStringLiteral("new")), kOld = ligne(QStringLiteral("old"));

// Le jour AAAAMMJJ d'une date valide, 0 sinon. Une date est valide si date(…, '+0 days') la
// rend telle quelle (AAAA-MM-JJ d'un jour qui existe) et si l'année est ≥ 1 : la règle de
// DateValide, sans fonction du programme.
QString jour(const Ligne &r) {
    const QString d = r("DateTransaction");
    return QStringLiteral("(CASE WHEN date(%1, '+0 days') IS %1 AND %1 >= '0001' THEN CAST(substr(%1, 1, 4) || "
                          "substr(%1, 6, 2) || substr(%1, 9, 2) AS INTEGER) ELSE 0 END)")
        .arg(d);
}

// La clé d'ordre de l'index (son rowid) : le jour dans les 32 bits du haut, IndexTransaction
// décalé de 2^31 dans ceux du bas. L'ordre des rowid est celui de l'affichage (la plus récente
// d'abord à rebours, les lignes sans date à la fin) ; une plage de dates est une plage de rowid.
QString cleOrdre(const QString &j, const QString &cle) {
    return QStringLiteral("(%1 * 4294967296 + %2 + 2147483648)").arg(j, cle);
}
QString cleOrdre(const Ligne &r) { return cleOrdre(jour(r), r("IndexTransaction")); }

// 1 pour un dépôt, -1 pour un retrait, Null pour un autre type.
QString sens(const Ligne &r) {
    return QStringLiteral("(CASE %1 WHEN '%2' THEN 1 WHEN '%3' THEN -1 END)").arg(r("TypeTransaction"), kDepot, kRetrait);
}

QString dixMilliemes(const Ligne &r) { return SqlDixMilliemesIntegre(r("MontantTransaction")); }

// Seules les clés de 32 bits entrent dans l'index (les autres ne se rouvriraient pas).
QString cleIndexable(const Ligne &r) {
    return QStringLiteral("%1 BETWEEN -2147483648 AND 2147483647").arg(r("IndexTransaction"));
}

// ---------------------------------------------------------------- les familles

struct Declencheur {
    QString nom;
    QString sql;  // CREATE TRIGGER nom …
};

struct Definition {
    QString libelle;
    QStringList racines;            // débuts des noms de nos déclencheurs, toutes versions
    std::vector<TableAnnexe> tables;  // la principale d'abord
    bool fts = false;               // la principale est une table FTS5
    std::vector<Declencheur> declencheurs;
};

QString creerDeclencheur(const QString &nom, const QString &quand, const QString &corps) {
    return QStringLiteral("CREATE TRIGGER %1 %2 BEGIN\n%3END").arg(nom, quand, corps);
}

// Une ligne remplacée sans déclencheur de suppression (INSERT ou UPDATE « OR REPLACE ») :
// avant l'écriture, un déclencheur copie la ligne qui occupe la clé dans la table « …_remplacee »
// de la famille ; après, si l'écriture a bien eu lieu, un autre ôte sa part et efface la copie.
// Une écriture écartée (OR IGNORE) laisse sa copie, jamais relue : chaque lecture suit la copie
// faite pour la même ligne, et une copie part avec sa ligne (suppression, clé changée).
QString sqlTableRemplacee(const QString &nom) {
    return QStringLiteral("CREATE TABLE %1 (IndexTransaction INTEGER PRIMARY KEY, DateTransaction, "
                          "TypeTransaction, MontantTransaction, idCompte)")
        .arg(nom);
}
QStringList colonnesRemplacee() {
    return {QStringLiteral("IndexTransaction"), QStringLiteral("DateTransaction"), QStringLiteral("TypeTransaction"),
            QStringLiteral("MontantTransaction"), QStringLiteral("idCompte")};
}
QString copierRemplacee(const QString &table) {
    return QStringLiteral("  DELETE FROM %1 WHERE IndexTransaction = new.IndexTransaction;\n"
                          "  INSERT INTO %1 SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction, "
                          "idCompte FROM Transactions WHERE IndexTransaction = new.IndexTransaction;\n")
        .arg(table);
}
const QString kCleOccupee =
    QStringLiteral("EXISTS (SELECT 1 FROM Transactions WHERE IndexTransaction = new.IndexTransaction)");
const QString kCleChangee = QStringLiteral("new.IndexTransaction IS NOT old.IndexTransaction");

// Les déclencheurs qui suivent les remplacements, pour une famille qui ajoute (signe 1) ou
// ôte (signe -1) la part d'une ligne : ajout(ligne, source, signe), zero(ligne, source).
using Part = std::function<QString(const Ligne &, const QString &source, bool retrait)>;
using Zero = std::function<QString(const Ligne &, const QString &source)>;

std::vector<Declencheur> declencheursCumul(const QString &prefixe, const QString &remplacee,
                                           const QString &colonnesModifiees, const Part &part, const Zero &zero,
                                           bool textes) {
    const auto nom = [&](const char *n) { return prefixe + QLatin1String(n); };
    std::vector<Declencheur> d = {
        {nom("avant_ajout"), QString()},
        {nom("apres_ajout"), QString()},
        {nom("apres_remplacement"), QString()},
        {nom("apres_suppression"), QString()},
        {nom("apres_modification"), QString()},
        {nom("avant_cle"), QString()},
        {nom("apres_cle"), QString()},
    };
    if (!textes) return d;
    const Ligne p = ligne(QStringLiteral("p"));
    const QString depuisCopie =
        QStringLiteral(" FROM %1 AS p WHERE p.IndexTransaction = new.IndexTransaction").arg(remplacee);
    const QString copieExiste =
        QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE IndexTransaction = new.IndexTransaction)").arg(remplacee);
    const QString oterCopie = part(p, depuisCopie, true) + zero(p, depuisCopie);
    d[0].sql = creerDeclencheur(d[0].nom, QStringLiteral("BEFORE INSERT ON Transactions WHEN ") + kCleOccupee,
                                copierRemplacee(remplacee));
    d[1].sql = creerDeclencheur(d[1].nom, QStringLiteral("AFTER INSERT ON Transactions"), part(kNew, QString(), false));
    d[2].sql = creerDeclencheur(d[2].nom, QStringLiteral("AFTER INSERT ON Transactions WHEN ") + copieExiste,
                                oterCopie + QStringLiteral("  DELETE FROM %1 WHERE IndexTransaction = new.IndexTransaction;\n")
                                                .arg(remplacee));
    d[3].sql = creerDeclencheur(d[3].nom, QStringLiteral("AFTER DELETE ON Transactions"),
                                part(kOld, QString(), true) + zero(kOld, QString()) +
                                    QStringLiteral("  DELETE FROM %1 WHERE IndexTransaction = old.IndexTransaction;\n")
                                        .arg(remplacee));
    d[4].sql = creerDeclencheur(d[4].nom, QStringLiteral("AFTER UPDATE OF %1 ON Transactions").arg(colonnesModifiees),
                                part(kOld, QString(), true) + zero(kOld, QString()) + part(kNew, QString(), false));
    d[5].sql = creerDeclencheur(
        d[5].nom, QStringLiteral("BEFORE UPDATE OF IndexTransaction ON Transactions WHEN %1 AND %2").arg(kCleChangee, kCleOccupee),
        copierRemplacee(remplacee));
    d[6].sql = creerDeclencheur(
        d[6].nom, QStringLiteral("AFTER UPDATE OF IndexTransaction ON Transactions WHEN ") + kCleChangee,
        oterCopie + QStringLiteral("  DELETE FROM %1 WHERE IndexTransaction IN (new.IndexTransaction, old.IndexTransaction);\n")
                        .arg(remplacee));
    return d;
}

// ---- sommes des graphiques : (jour, compte) → dépôts, retraits, lignes

const QString kSommes = QStringLiteral("kesmar_graphiques");
const QString kSommesRemplacee = QStringLiteral("kesmar_graphiques_remplacee");

QString partType(const Ligne &r, const QString &type) {
    return QStringLiteral("(CASE WHEN %1 = '%2' THEN ifnull(%3, 0) ELSE 0 END)").arg(r("TypeTransaction"), type, dixMilliemes(r));
}
// Une instruction, une recherche dans la clé. La règle de conflit de l'écriture qui déclenche
// (INSERT OR IGNORE…) ne prend pas le pas sur un ON CONFLICT … DO UPDATE.
QString partSommes(const QString &table, const Ligne &r, const QString &source, bool retrait) {
    const QString s = retrait ? QStringLiteral("-") : QString();
    return QStringLiteral("  INSERT INTO %1 (DateTransaction, idCompte, Credits, Debits, Nb) "
                          "SELECT ifnull(%2, ''), ifnull(%3, ''), %4%5, %4%6, %4 1%7 "
                          "ON CONFLICT (DateTransaction, idCompte) DO UPDATE SET Credits = Credits + excluded.Credits, "
                          "Debits = Debits + excluded.Debits, Nb = Nb + excluded.Nb;\n")
        .arg(table, r("DateTransaction"), r("idCompte"), s, partType(r, kDepot), partType(r, kRetrait),
             source.isEmpty() ? QStringLiteral(" WHERE true") : source);
}
QString zeroSommes(const Ligne &r, const QString &source) {
    if (source.isEmpty())
        return QStringLiteral("  DELETE FROM kesmar_graphiques WHERE DateTransaction = ifnull(%1, '') AND "
                              "idCompte = ifnull(%2, '') AND Nb = 0;\n")
            .arg(r("DateTransaction"), r("idCompte"));
    return QStringLiteral("  DELETE FROM kesmar_graphiques WHERE Nb = 0 AND (DateTransaction, idCompte) IN "
                          "(SELECT ifnull(%1, ''), ifnull(%2, '')%3);\n")
        .arg(r("DateTransaction"), r("idCompte"), source);
}
// Colonnes sans type : les valeurs restent telles que les transactions les ont ; une somme qui
// déborde devient un réel (SQLite), et la lecture s'en aperçoit.
QString sqlTableSommes(const QString &nom) {
    return QStringLiteral("CREATE TABLE %1 (DateTransaction NOT NULL, idCompte NOT NULL, Credits NOT NULL, "
                          "Debits NOT NULL, Nb NOT NULL, PRIMARY KEY (DateTransaction, idCompte)) WITHOUT ROWID")
        .arg(nom);
}

// ---- totaux des comptes : (compte, type) → lignes, somme, lignes inexactes

const QString kTotaux = QStringLiteral("kesmar_totaux");
const QString kTotauxRemplacee = QStringLiteral("kesmar_totaux_remplacee");

QString estDepotOuRetrait(const Ligne &r) {
    return QStringLiteral("(%1 = '%2' OR %1 = '%3')").arg(r("TypeTransaction"), kDepot, kRetrait);
}
QString typeTotaux(const Ligne &r) {
    return QStringLiteral("(CASE WHEN %1 = '%2' THEN '%2' ELSE '%3' END)").arg(r("TypeTransaction"), kDepot, kRetrait);
}
// Inexacte : un montant que la somme exacte ne sait pas rendre tel que le programme l'écrit —
// plus de quatre décimales dans son texte à 15 chiffres significatifs (ou en notation
// exponentielle), pas un nombre (SUM lit « 12,5 » comme 12), ou hors des dix-millièmes de 64 bits.
QString inexacte(const Ligne &r) {
    const QString m = r("MontantTransaction");
    const QString t = QStringLiteral("printf('%.15g', %1)").arg(m);
    return QStringLiteral("(CASE WHEN %1 IS NULL THEN 0 WHEN %2 IS NULL THEN 1 WHEN instr(%3, 'e') > 0 THEN 1 "
                          "WHEN instr(%3, '.') > 0 AND length(%3) - instr(%3, '.') > 4 THEN 1 ELSE 0 END)")
        .arg(m, dixMilliemes(r), t);
}
QString partTotaux(const QString &table, const Ligne &r, const QString &source, bool retrait) {
    const QString s = retrait ? QStringLiteral("-") : QString();
    return QStringLiteral("  INSERT INTO %1 (idCompte, TypeTransaction, Nb, Somme, Inexacts) "
                          "SELECT ifnull(%2, ''), %3, %4 1, %4 ifnull(%5, 0), %4%6%7 AND %8 "
                          "ON CONFLICT (idCompte, TypeTransaction) DO UPDATE SET Nb = Nb + excluded.Nb, "
                          "Somme = Somme + excluded.Somme, Inexacts = Inexacts + excluded.Inexacts;\n")
        .arg(table, r("idCompte"), typeTotaux(r), s, dixMilliemes(r), inexacte(r),
             source.isEmpty() ? QStringLiteral(" WHERE true") : source, estDepotOuRetrait(r));
}
QString zeroTotaux(const Ligne &r, const QString &source) {
    if (source.isEmpty())
        return QStringLiteral("  DELETE FROM kesmar_totaux WHERE idCompte = ifnull(%1, '') AND TypeTransaction = %2 "
                              "AND Nb = 0;\n")
            .arg(r("idCompte"), typeTotaux(r));
    return QStringLiteral("  DELETE FROM kesmar_totaux WHERE Nb = 0 AND (idCompte, TypeTransaction) IN "
                          "(SELECT ifnull(%1, ''), %2%3);\n")
        .arg(r("idCompte"), typeTotaux(r), source);
}
QString sqlTableTotaux(const QString &nom) {
    return QStringLiteral("CREATE TABLE %1 (idCompte NOT NULL, TypeTransaction NOT NULL, Nb NOT NULL, Somme NOT NULL, "
                          "Inexacts NOT NULL, PRIMARY KEY (idCompte, TypeTransaction)) WITHOUT ROWID")
        .arg(nom);
}

// ---- index de recherche

const QString kRecherche = QStringLiteral("kesmar_recherche");
const QString kRechercheCles = QStringLiteral("kesmar_recherche_cles");

// kesmar_recherche_cles garde, par transaction, le jour de sa ligne d'index (une écriture « OR
// REPLACE » efface l'ancienne ligne sans déclencheur : sa clé d'ordre ne se retrouve que là) et,
// en petit, les colonnes des filtres et de la somme. Un ajout ordinaire écrit sa ligne si la
// table des clés n'en a pas pour lui ; sinon (ancienne ligne remplacée sans déclencheur), le
// déclencheur de remplacement efface l'ancienne et écrit la nouvelle : l'ordre des deux est
// indifférent. L'ajout ordinaire efface d'abord ce qui occuperait sa place dans l'index (index
// abîmé : jamais de conflit de clé) ; cette lecture de la table FTS5 le fait aussi se relever
// d'une écriture manquée sur le disque.
std::vector<Declencheur> declencheursRecherche(const QString &prefixe, bool textes) {
    const auto nom = [&](const char *n) { return prefixe + QLatin1String(n); };
    std::vector<Declencheur> d = {
        {nom("apres_ajout"), QString()},
        {nom("apres_remplacement"), QString()},
        {nom("apres_suppression"), QString()},
        {nom("apres_modification"), QString()},
        {nom("apres_montant"), QString()},
    };
    if (!textes) return d;
    const QString k = cleOrdre(kNew), indexable = cleIndexable(kNew);
    const QString ancienne = QStringLiteral(
        "  DELETE FROM kesmar_recherche WHERE rowid = (SELECT %1 FROM kesmar_recherche_cles WHERE "
        "IndexTransaction = %2.IndexTransaction);\n");
    const QString cleDesCles = cleOrdre(QStringLiteral("Jour"), QStringLiteral("IndexTransaction"));
    const QString place = ancienne.arg(cleDesCles, QStringLiteral("new")) +
                          QStringLiteral("  DELETE FROM kesmar_recherche WHERE rowid = %1;\n"
                                         "  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = new.IndexTransaction;\n")
                              .arg(k);
    const QString valeurs = QStringLiteral("new.IndexTransaction, %1, %2, %3, new.idCompte, new.idCategorie")
                                .arg(jour(kNew), sens(kNew), dixMilliemes(kNew));
    const QString aSesCles =
        QStringLiteral("EXISTS (SELECT 1 FROM kesmar_recherche_cles WHERE IndexTransaction = new.IndexTransaction)");
    d[0].sql = creerDeclencheur(d[0].nom, QStringLiteral("AFTER INSERT ON Transactions WHEN ") + indexable,
                                QStringLiteral("  DELETE FROM kesmar_recherche WHERE rowid = %1 AND NOT %2;\n"
                                               "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT %1, "
                                               "new.DetailsTransaction WHERE NOT %2;\n"
                                               "  INSERT INTO kesmar_recherche_cles SELECT %3 WHERE NOT %2;\n")
                                    .arg(k, aSesCles, valeurs));
    d[1].sql = creerDeclencheur(d[1].nom,
                                QStringLiteral("AFTER INSERT ON Transactions WHEN %1 AND %2").arg(indexable, aSesCles),
                                ancienne.arg(cleDesCles, QStringLiteral("new")) +
                                    QStringLiteral("  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = new.IndexTransaction;\n"
                                                   "  INSERT OR REPLACE INTO kesmar_recherche (rowid, DetailsTransaction) "
                                                   "VALUES (%1, new.DetailsTransaction);\n"
                                                   "  INSERT INTO kesmar_recherche_cles VALUES (%2);\n")
                                        .arg(k, valeurs));
    d[2].sql = creerDeclencheur(d[2].nom, QStringLiteral("AFTER DELETE ON Transactions"),
                                ancienne.arg(cleDesCles, QStringLiteral("old")) +
                                    QStringLiteral("  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = old.IndexTransaction;\n"));
    d[3].sql = creerDeclencheur(d[3].nom,
                                QStringLiteral("AFTER UPDATE OF IndexTransaction, DateTransaction, DetailsTransaction ON Transactions"),
                                ancienne.arg(cleDesCles, QStringLiteral("old")) +
                                    QStringLiteral("  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = old.IndexTransaction;\n") +
                                    place +
                                    QStringLiteral("  INSERT INTO kesmar_recherche_cles SELECT %1 WHERE %3;\n"
                                                   "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT %2, "
                                                   "new.DetailsTransaction WHERE %3;\n")
                                        .arg(valeurs, k, indexable));
    // Un montant, un type, un compte ou une catégorie changé : l'index des mots ne bouge pas.
    d[4].sql = creerDeclencheur(d[4].nom,
                                QStringLiteral("AFTER UPDATE OF TypeTransaction, MontantTransaction, idCompte, idCategorie ON Transactions"),
                                QStringLiteral("  UPDATE kesmar_recherche_cles SET Sens = %1, Montant = %2, idCompte = new.idCompte, "
                                               "idCategorie = new.idCategorie WHERE IndexTransaction = new.IndexTransaction;\n")
                                    .arg(sens(kNew), dixMilliemes(kNew)));
    return d;
}

// Les trois familles ; avec les textes de leurs déclencheurs (plus de 40 Ko) ou sans, leurs noms
// suffisant à dire l'état d'une famille.
std::array<Definition, 3> definitions(bool textes) {
    std::array<Definition, 3> r;
    Definition &rech = r[static_cast<int>(Famille::Recherche)];
    rech.libelle = QStringLiteral("index de recherche");
    rech.racines = {QStringLiteral("kesmar_recherche_")};
    rech.fts = true;
    rech.tables = {
        {kRecherche, {QStringLiteral("DetailsTransaction")},
         QStringLiteral("CREATE VIRTUAL TABLE kesmar_recherche USING fts5(DetailsTransaction, tokenize = "
                        "'unicode61 remove_diacritics 2', detail = none, columnsize = 0)"),
         false, {}, {}, rech.libelle},
        // Par transaction : le jour de sa ligne d'index (sa clé d'ordre) et les colonnes des
        // filtres et de la somme (Sens : 1 dépôt, -1 retrait ; Montant en dix-millièmes).
        {kRechercheCles,
         {QStringLiteral("IndexTransaction"), QStringLiteral("Jour"), QStringLiteral("Sens"), QStringLiteral("Montant"),
          QStringLiteral("idCompte"), QStringLiteral("idCategorie")},
         QStringLiteral("CREATE TABLE kesmar_recherche_cles (IndexTransaction INTEGER PRIMARY KEY, "
                        "Jour INTEGER NOT NULL, Sens INTEGER, Montant INTEGER, idCompte, idCategorie)"),
         false, {}, {}, rech.libelle},
    };
    rech.declencheurs = declencheursRecherche(QStringLiteral("kesmar_recherche_v2_"), textes);

    Definition &som = r[static_cast<int>(Famille::Sommes)];
    som.libelle = QStringLiteral("sommes des graphiques");
    som.racines = {QStringLiteral("kesmar_sommes_"), QStringLiteral("kesmar_graphiques_")};
    som.tables = {
        {kSommes,
         {QStringLiteral("DateTransaction"), QStringLiteral("idCompte"), QStringLiteral("Credits"),
          QStringLiteral("Debits"), QStringLiteral("Nb")},
         sqlTableSommes(kSommes), false, {}, {}, som.libelle},
        {kSommesRemplacee, colonnesRemplacee(), sqlTableRemplacee(kSommesRemplacee), false, {}, {}, som.libelle},
    };
    som.declencheurs = declencheursCumul(
        QStringLiteral("kesmar_sommes_v2_"), kSommesRemplacee,
        QStringLiteral("DateTransaction, TypeTransaction, MontantTransaction, idCompte"),
        [](const Ligne &l, const QString &s, bool retrait) { return partSommes(kSommes, l, s, retrait); }, zeroSommes,
        textes);

    Definition &tot = r[static_cast<int>(Famille::Totaux)];
    tot.libelle = QStringLiteral("totaux des comptes");
    tot.racines = {QStringLiteral("kesmar_totaux_")};
    tot.tables = {
        {kTotaux,
         {QStringLiteral("idCompte"), QStringLiteral("TypeTransaction"), QStringLiteral("Nb"), QStringLiteral("Somme"),
          QStringLiteral("Inexacts")},
         sqlTableTotaux(kTotaux), false, {}, {}, tot.libelle},
        {kTotauxRemplacee, colonnesRemplacee(), sqlTableRemplacee(kTotauxRemplacee), false, {}, {}, tot.libelle},
    };
    tot.declencheurs = declencheursCumul(
        QStringLiteral("kesmar_totaux_v1_"), kTotauxRemplacee, QStringLiteral("TypeTransaction, MontantTransaction, idCompte"),
        [](const Ligne &l, const QString &s, bool retrait) { return partTotaux(kTotaux, l, s, retrait); }, zeroTotaux,
        textes);
    return r;
}

// Sans les textes des déclencheurs : chaque lecture qui regarde l'état d'une famille (le panneau
// au démarrage, par exemple) les ferait sinon la première fois, pour rien.
const Definition &definition(Famille f) {
    static const std::array<Definition, 3> d = definitions(false);
    return d[static_cast<std::size_t>(f)];
}

// Avec eux, pour créer la famille.
Definition definitionComplete(Famille f) { return definitions(true)[static_cast<std::size_t>(f)]; }

// ---------------------------------------------------------------- ce que le fichier a

// Les noms des tables et des déclencheurs « kesmar_… » (le texte des tables, pour reconnaître
// une table FTS5) : une lecture du schéma, aucune ligne de données.
struct Schema {
    std::set<QString> declencheurs;
    std::vector<std::pair<QString, QString>> tables;  // nom, texte
    const QString *table(const QString &nom) const {
        for (const auto &[n, sql] : tables)
            if (n == nom) return &sql;
        return nullptr;
    }
};

Schema lireSchema(Base &base) {
    Schema s;
    Instruction i(base, QStringLiteral("SELECT type, name, CASE WHEN type = 'table' THEN sql END FROM sqlite_master "
                                       "WHERE type IN ('table', 'trigger') AND name LIKE 'kesmar!_%' ESCAPE '!'"));
    while (i.step()) {
        if (i.texte(0) == QLatin1String("trigger")) s.declencheurs.insert(i.texte(1));
        else s.tables.emplace_back(i.texte(1), i.texte(2));
    }
    return s;
}

bool estARacine(const Definition &d, const QString &nom) {
    return std::any_of(d.racines.begin(), d.racines.end(), [&](const QString &r) { return nom.startsWith(r); });
}

// La première table de ce nom qui n'est pas la nôtre (nullptr si aucune).
const TableAnnexe *tableEtrangere(Base &base, const Schema &s, Famille f) {
    const Definition &d = definition(f);
    for (std::size_t k = 0; k < d.tables.size(); ++k) {
        const TableAnnexe &t = d.tables[k];
        const QString *sql = s.table(t.nom);
        if (!sql) continue;
        // Une table ordinaire du même nom n'est pas notre index, même avec la même colonne.
        if (k == 0 && d.fts &&
            (!sql->startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive) ||
             !sql->contains(QLatin1String("fts5"), Qt::CaseInsensitive)))
            return &t;
        if (EtatTableAnnexe(base, t) == EtatAnnexe::Etrangere) return &t;
    }
    return nullptr;
}

EtatIndex etat(Base &base, const Schema &s, Famille f) {
    const Definition &d = definition(f);
    if (tableEtrangere(base, s, f)) return EtatIndex::Etranger;
    int tables = 0;
    for (const TableAnnexe &t : d.tables)
        if (s.table(t.nom)) ++tables;
    std::size_t actuels = 0, autres = 0;
    for (const QString &n : s.declencheurs) {
        if (!estARacine(d, n)) continue;
        const bool actuel = std::any_of(d.declencheurs.begin(), d.declencheurs.end(),
                                        [&](const Declencheur &x) { return x.nom == n; });
        ++(actuel ? actuels : autres);
    }
    if (tables == 0 && actuels == 0 && autres == 0) return EtatIndex::Absent;
    if (tables == static_cast<int>(d.tables.size()) && actuels == d.declencheurs.size() && autres == 0)
        return EtatIndex::Pret;
    return EtatIndex::Incomplet;
}

// Retire nos déclencheurs de la famille (toutes versions), et ses tables si « tables ».
void retirer(Base &base, const Schema &s, Famille f, bool tables) {
    const Definition &d = definition(f);
    for (const QString &n : s.declencheurs)
        if (estARacine(d, n)) base.executer(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(n));
    if (tables)
        for (const TableAnnexe &t : d.tables) base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.nom));
}

bool fts5Present(Base &base) {
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v2(base.handle(), "SELECT fts5(?1)", -1, &s, nullptr);
    sqlite3_finalize(s);
    return rc == SQLITE_OK;
}

// La table de l'ancienne écriture groupée, vide et que plus aucun déclencheur ne lit.
void retirerEcritureGroupee(Base &base, const Schema &s) {
    const TableAnnexe groupee{QStringLiteral("kesmar_ecriture_groupee"), {QStringLiteral("EnCours")}, {}, false, {}, {}, {}};
    if (!s.table(groupee.nom) || EtatTableAnnexe(base, groupee) != EtatAnnexe::Conforme) return;
    const auto existe = [&](const QString &sql) {
        Instruction i(base, sql);
        return i.step();
    };
    if (existe(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                              "instr(sql, 'kesmar_ecriture_groupee') > 0")) ||
        existe(QStringLiteral("SELECT 1 FROM kesmar_ecriture_groupee")))
        return;
    base.executer(QStringLiteral("DROP TABLE kesmar_ecriture_groupee"));
}

// ---- remplissage

// Les clés de Transactions qui remplissent « condition », de la plus petite à la plus grande,
// par tranches de « pas » clés : « tranche » fait l'une (?1 et ?2 : ses bornes). L'avancement
// (en clés parcourues) est donné entre deux tranches, quand aucune instruction n'est en cours :
// la fenêtre qui le montre peut se redessiner. Faux si annulé.
bool parTranches(Base &base, const QString &condition, std::int64_t pas, const std::function<void(std::int64_t, std::int64_t)> &tranche,
                 const ProgressionIndex &progression) {
    Instruction bornes(base, QStringLiteral("SELECT MIN(IndexTransaction), MAX(IndexTransaction) FROM Transactions WHERE %1")
                                 .arg(condition));
    bornes.step();
    if (bornes.estNull(0)) return !progression || progression(0, 0);
    const std::int64_t premier = bornes.entier(0), dernier = bornes.entier(1), total = dernier - premier + 1;
    if (progression && !progression(0, total)) return false;
    for (std::int64_t debut = premier; debut <= dernier;) {
        const std::int64_t fin = dernier - debut < pas ? dernier : debut + pas - 1;
        tranche(debut, fin);
        if (progression && !progression(fin - premier + 1, total)) return false;
        if (fin == dernier) break;
        debut = fin + 1;
    }
    return true;
}

bool remplirRecherche(Base &base, const ProgressionIndex &progression) {
    const Ligne sans = [](const char *c) { return QLatin1String(c); };
    // Par tranches de clés, chacune dans l'ordre des rowid de l'index (FTS5 écrit d'un trait des
    // rowid croissants).
    const QString tranche = QStringLiteral(" FROM Transactions WHERE IndexTransaction >= ?1 AND IndexTransaction <= ?2");
    Instruction cles(base, QStringLiteral("INSERT INTO kesmar_recherche_cles SELECT IndexTransaction, %1, %2, %3, "
                                          "idCompte, idCategorie")
                                   .arg(jour(sans), sens(sans), dixMilliemes(sans)) +
                               tranche);
    Instruction ins(base, QStringLiteral("INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT Cle, "
                                         "DetailsTransaction FROM (SELECT %1 AS Cle, DetailsTransaction")
                                  .arg(cleOrdre(sans)) +
                              tranche + QStringLiteral(") ORDER BY Cle"));
    const auto faire = [&](std::int64_t debut, std::int64_t fin) {
        for (Instruction *i : {&cles, &ins}) {
            i->reinitialiser();
            i->bind(1, debut);
            i->bind(2, fin);
            i->executer();
        }
    };
    if (!parTranches(base, cleIndexable(sans), 20000, faire, progression)) return false;
    // Un seul segment : les recherches lisent moins.
    base.executer(QStringLiteral("INSERT INTO kesmar_recherche (kesmar_recherche) VALUES ('optimize')"));
    return true;
}

// Remplit une table vide du modèle de la famille, ligne à ligne aux règles des déclencheurs
// (débordement compris).
const QString kToutes = QStringLiteral(" FROM Transactions AS t WHERE true");
void remplirCumul(Base &base, Famille f, const QString &table) {
    const Ligne t = ligne(QStringLiteral("t"));
    base.executer(f == Famille::Sommes ? partSommes(table, t, kToutes, false) : partTotaux(table, t, kToutes, false));
}

// La même chose par tranches de clés quand l'avancement est suivi (chaque ajout s'additionne à ce
// qui est déjà là). Faux si annulé.
bool remplirCumulSuivi(Base &base, Famille f, const QString &table, const ProgressionIndex &progression) {
    if (!progression) {
        remplirCumul(base, f, table);
        return true;
    }
    const Ligne t = ligne(QStringLiteral("t"));
    const QString tranche = QStringLiteral(" FROM Transactions AS t WHERE t.IndexTransaction BETWEEN ?1 AND ?2");
    Instruction ins(base, f == Famille::Sommes ? partSommes(table, t, tranche, false) : partTotaux(table, t, tranche, false));
    return parTranches(base, QStringLiteral("true"), 50000,
                       [&](std::int64_t debut, std::int64_t fin) {
                           ins.reinitialiser();
                           ins.bind(1, debut);
                           ins.bind(2, fin);
                           ins.executer();
                       },
                       progression);
}

// Clés où la table ne suit plus un recalcul fait dans une table temporaire.
std::int64_t ecartsCumul(Base &base, Famille f) {
    const bool sommes = f == Famille::Sommes;
    const QString verif = sommes ? QStringLiteral("kesmar_graphiques_verif") : QStringLiteral("kesmar_totaux_verif");
    const QString table = sommes ? kSommes : kTotaux;
    const QString colonnes = sommes ? QStringLiteral("DateTransaction, idCompte, Credits, Debits, Nb")
                                    : QStringLiteral("idCompte, TypeTransaction, Nb, Somme, Inexacts");
    const QString cle = sommes ? QStringLiteral("DateTransaction, idCompte") : QStringLiteral("idCompte, TypeTransaction");
    const QString temp = QStringLiteral("temp.") + verif;
    base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp));
    base.executer(sommes ? sqlTableSommes(temp) : sqlTableTotaux(temp));
    std::int64_t ecarts = 0;
    try {
        remplirCumul(base, f, temp);
        // Une clé comptée une fois, qu'elle manque d'un côté ou diffère.
        Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM (SELECT %3 FROM (SELECT %1 FROM main.%2 EXCEPT SELECT "
                                           "%1 FROM %4) UNION SELECT %3 FROM (SELECT %1 FROM %4 EXCEPT SELECT %1 FROM "
                                           "main.%2))")
                                .arg(colonnes, table, cle, temp));
        i.step();
        ecarts = i.entier(0);
    } catch (...) {
        base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp));
        throw;
    }
    base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp));
    return ecarts;
}

std::int64_t ecartsRecherche(Base &base) {
    // À jour si et seulement si : chaque transaction indexable a sa ligne des clés, juste, et sa
    // ligne d'index à sa clé d'ordre, avec ses détails ; aucune ligne des clés sans transaction ;
    // autant de lignes d'index que de transactions indexables.
    const Ligne t = ligne(QStringLiteral("t")), sans = [](const char *c) { return QLatin1String(c); };
    Instruction manquantes(
        base, QStringLiteral("SELECT COUNT(*) FROM Transactions t WHERE %1 AND NOT EXISTS (SELECT 1 FROM "
                             "kesmar_recherche_cles c JOIN kesmar_recherche r ON r.rowid = %2 WHERE "
                             "c.IndexTransaction = t.IndexTransaction AND c.Jour = %3 AND c.Sens IS %4 AND "
                             "c.Montant IS %5 AND c.idCompte IS t.idCompte AND "
                             "c.idCategorie IS t.idCategorie AND r.DetailsTransaction IS t.DetailsTransaction)")
                  .arg(cleIndexable(t), cleOrdre(QStringLiteral("c.Jour"), QStringLiteral("c.IndexTransaction")), jour(t),
                       sens(t), dixMilliemes(t)));
    manquantes.step();
    Instruction enTrop(base, QStringLiteral("SELECT COUNT(*) FROM kesmar_recherche_cles c WHERE NOT EXISTS "
                                            "(SELECT 1 FROM Transactions t WHERE t.IndexTransaction = c.IndexTransaction)"));
    enTrop.step();
    Instruction indexables(base, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE %1").arg(cleIndexable(sans)));
    indexables.step();
    Instruction lignes(base, QStringLiteral("SELECT COUNT(*) FROM kesmar_recherche"));
    lignes.step();
    return manquantes.entier(0) + enTrop.entier(0) + std::max<std::int64_t>(0, lignes.entier(0) - indexables.entier(0));
}

// Le type d'une colonne selon SQLite : vrai pour l'affinité TEXT (un compte « 5 » y est un texte
// que la comparaison à 5 retrouve ; les totaux, sans affinité, ne le retrouveraient pas).
bool compteEnTexte(Base &base) {
    const char *type = nullptr;
    if (sqlite3_table_column_metadata(base.handle(), "main", "Transactions", "idCompte", &type, nullptr, nullptr,
                                      nullptr, nullptr) != SQLITE_OK)
        return true;
    const QByteArray t = QByteArray(type ? type : "").toUpper();
    return !t.contains("INT") && (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT"));
}

}  // namespace

// ---------------------------------------------------------------- interface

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

QString LibelleFamille(Famille f) { return definition(f).libelle; }
QString TableFamille(Famille f) { return definition(f).tables.front().nom; }

EtatIndex EtatFamille(Base &base, Famille f) { return etat(base, lireSchema(base), f); }

bool FamillePossible(Base &base, Famille f) {
    // Les déclencheurs suivent les lignes par IndexTransaction : il faut que ce soit la clé
    // (alias du rowid), seule contrainte d'unicité (un remplacement sur une autre ôterait une
    // ligne qu'ils ne voient pas).
    const char *type = nullptr;
    int pk = 0;
    if (sqlite3_table_column_metadata(base.handle(), "main", "Transactions", "IndexTransaction", &type, nullptr,
                                      nullptr, &pk, nullptr) != SQLITE_OK)
        return false;
    if (!pk || QByteArray(type ? type : "").compare("INTEGER", Qt::CaseInsensitive) != 0) return false;
    Instruction cles(base, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('Transactions') WHERE pk > 0"));
    cles.step();
    if (cles.entier(0) != 1) return false;
    // Une table WITHOUT ROWID a un index de clé : sa clé n'est pas le rowid.
    Instruction index(base, QStringLiteral("SELECT 1 FROM pragma_index_list('Transactions') WHERE \"unique\" OR origin = 'pk'"));
    if (index.step()) return false;
    return f != Famille::Recherche || fts5Present(base);
}

bool CreerFamille(Base &base, Famille f, const ProgressionIndex &progression) {
    const Definition d = definitionComplete(f);
    const Schema s = lireSchema(base);
    if (etat(base, s, f) == EtatIndex::Etranger) throw Refus(MessageTableEtrangere(*tableEtrangere(base, s, f)));
    if (!FamillePossible(base, f)) {
        if (f == Famille::Recherche && !fts5Present(base))
            throw Refus(QStringLiteral("l'index de recherche demande le module FTS5 de SQLite, "
                                       "absent de cette version de SQLite"));
        throw Refus(QStringLiteral("les %1 ne peuvent pas être faits sur ce fichier : IndexTransaction "
                                   "n'est pas la seule clé de la table Transactions")
                        .arg(f == Famille::Recherche ? QStringLiteral("index de recherche") : d.libelle));
    }
    PointDeSauvegarde ecriture(base);
    retirer(base, s, f, true);
    // Les déclencheurs d'abord : les longs textes du schéma prennent leurs pages avant celles des
    // tables, pas en fin de fichier.
    for (const Declencheur &x : d.declencheurs) base.executer(x.sql);
    for (const TableAnnexe &t : d.tables) base.executer(t.creation);
    if (f == Famille::Recherche) {
        if (!remplirRecherche(base, progression)) return false;
    } else if (!remplirCumulSuivi(base, f, d.tables.front().nom, progression)) {
        return false;
    }
    retirerEcritureGroupee(base, lireSchema(base));
    ecriture.valider();
    return true;
}

void SupprimerFamille(Base &base, Famille f) {
    const Schema s = lireSchema(base);
    const EtatIndex e = etat(base, s, f);
    if (e == EtatIndex::Absent) return;
    PointDeSauvegarde ecriture(base);
    // Une table étrangère de ce nom n'est pas à nous : seuls nos déclencheurs partent.
    retirer(base, s, f, e != EtatIndex::Etranger);
    ecriture.valider();
}

std::int64_t EcartsFamille(Base &base, Famille f) {
    return f == Famille::Recherche ? ecartsRecherche(base) : ecartsCumul(base, f);
}

void AssurerDerives(Base &base) {
    if (base.enLectureSeule()) return;
    const Schema s = lireSchema(base);
    bool faite = false;
    for (const Famille f : kFamilles) {
        const EtatIndex e = etat(base, s, f);
        // Une table de ce nom faite par un autre : nos déclencheurs qui restent l'écriraient (ou
        // liraient une table qui n'est plus là) ; ils partent, elle reste telle quelle.
        if (e == EtatIndex::Etranger) retirer(base, s, f, false);
        if (e == EtatIndex::Pret || e == EtatIndex::Etranger || !FamillePossible(base, f)) continue;
        // Sur un gros fichier, quelques secondes : la fenêtre qui écrit peut le montrer.
        ProgressionIndex progression;
        if (base.avancement)
            progression = [&base, quoi = LibelleFamille(f)](std::int64_t fait, std::int64_t total) {
                base.avancement(quoi, fait, total);
                return true;
            };
        CreerFamille(base, f, progression);
        faite = true;
    }
    if (!faite && s.table(QStringLiteral("kesmar_ecriture_groupee"))) retirerEcritureGroupee(base, s);
}

EcritureBD::EcritureBD(Base &base) : ecriture_(base) { AssurerDerives(base); }

void EcritureBD::valider() { ecriture_.valider(); }

// ---------------------------------------------------------------- totaux

namespace {

std::optional<TotauxCompte> lireTotauxCompte(Base &base, std::int64_t idCompte) {
    if (compteEnTexte(base)) return std::nullopt;
    Instruction i(base, QStringLiteral("SELECT TypeTransaction, Nb, Somme, Inexacts FROM kesmar_totaux WHERE idCompte = ?1"));
    i.bind(1, idCompte);
    TotauxCompte t;
    while (i.step()) {
        TotalType &x = i.texte(0) == kDepot ? t.depots : t.retraits;
        x.nb = i.entier(1);
        const ChampBrut somme = i.champ(2), inexacts = i.champ(3);
        x.exact = somme.sorte == ChampBrut::Sorte::Entier && inexacts.sorte == ChampBrut::Sorte::Entier &&
                  inexacts.entier == 0;
        x.somme = x.exact ? somme.entier : 0;
    }
    return t;
}

std::optional<std::int64_t> lireTotalDesComptes(Base &base) {
    Instruction i(base, QStringLiteral("SELECT TypeTransaction, Somme, Inexacts FROM kesmar_totaux"));
    std::int64_t total = 0;
    while (i.step()) {
        const ChampBrut somme = i.champ(1), inexacts = i.champ(2);
        if (somme.sorte != ChampBrut::Sorte::Entier || inexacts.sorte != ChampBrut::Sorte::Entier || inexacts.entier != 0)
            return std::nullopt;
        const bool depot = i.texte(0) == kDepot;
        if (depot ? __builtin_add_overflow(total, somme.entier, &total) : __builtin_sub_overflow(total, somme.entier, &total))
            return std::nullopt;
    }
    return total;
}

}  // namespace

TotauxTenus LireTotauxTenus(Base &base, std::int64_t idCompte) {
    if (EtatFamille(base, Famille::Totaux) != EtatIndex::Pret) return {};
    return {lireTotauxCompte(base, idCompte), lireTotalDesComptes(base)};
}

// ---------------------------------------------------------------- noms gardés

EtatIndex EtatIndexRecherche(Base &base) { return EtatFamille(base, Famille::Recherche); }
bool IndexRecherchePossible(Base &base) { return FamillePossible(base, Famille::Recherche); }
bool CreerIndexRecherche(Base &base, const ProgressionIndex &progression) {
    if (EtatIndexRecherche(base) == EtatIndex::Pret) return true;
    return CreerFamille(base, Famille::Recherche, progression);
}
void SupprimerIndexRecherche(Base &base) { SupprimerFamille(base, Famille::Recherche); }
std::int64_t EcartsIndexRecherche(Base &base) { return EcartsFamille(base, Famille::Recherche); }
EtatIndex EtatSommesGraphiques(Base &base) { return EtatFamille(base, Famille::Sommes); }
void CreerSommesGraphiques(Base &base) { CreerFamille(base, Famille::Sommes); }
void SupprimerSommesGraphiques(Base &base) { SupprimerFamille(base, Famille::Sommes); }
std::int64_t EcartsSommesGraphiques(Base &base) { return EcartsFamille(base, Famille::Sommes); }

}  // namespace kesmar
