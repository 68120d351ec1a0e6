// SPDX-License-Identifier: GPL-3.0-or-later
#include "controles.h"

#include "regles.h"
#include "schema.h"

namespace kesmar {

namespace {

// Inspects a kesmar data file through SQL reads and hands back plain values: lists of strings,
// counts and transaction keys. The functions share no state beyond the Base they are given, except
// the one that rolls back a leftover write, which opens its own from a path. The schema check has
// to come first, because the later queries name Compte, Categorie and Transactions directly and
// cannot be prepared when one of them or a column is missing.
struct TableAttendue {
    QString nom;
    QStringList colonnes;
};

const QList<TableAttendue> &tablesAttendues() {
    static const QList<TableAttendue> tables = {
        {QStringLiteral("Compte"), {QStringLiteral("id"), QStringLiteral("nom")}},
        {QStringLiteral("Categorie"), {QStringLiteral("id"), QStringLiteral("nom")}},
        {QStringLiteral("Transactions"),
         {QStringLiteral("IndexTransaction"), QStringLiteral("DateTransaction"), QStringLiteral("DetailsTransaction"),
          QStringLiteral("TypeTransaction"), QStringLiteral("MontantTransaction"), QStringLiteral("idCompte"),
          QStringLiteral("idCategorie")}},
    };
    return tables;
}

}  // namespace

QStringList LireIntegrite(Base &base, bool rapide) {
    QStringList lignes;
    // quick_check skips comparing index contents with their tables, so it is faster but can answer
    // "ok" where integrity_check would not.
    Instruction i(base, rapide ? QStringLiteral("PRAGMA quick_check") : QStringLiteral("PRAGMA integrity_check"));
    while (i.step()) lignes << i.texte(0);
    return lignes;
}

QStringList ManquesDuSchema(Base &base) {
    QStringList manques;
    for (const TableAttendue &t : tablesAttendues()) {
        Instruction info(base, QStringLiteral("PRAGMA table_info(\"%1\")").arg(t.nom));
        QStringList presentes;
        while (info.step()) presentes << info.texte(1);
        if (presentes.isEmpty()) {
            manques << QStringLiteral("la table « %1 » est absente").arg(t.nom);
            continue;
        }
        for (const QString &c : t.colonnes)
            if (!presentes.contains(c, Qt::CaseInsensitive))
                manques << QStringLiteral("la colonne « %1 » de la table « %2 » est absente").arg(c, t.nom);
    }
    return manques;
}

QStringList IndexAbsents(Base &base) {
    QStringList absents;
    Instruction existe(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
    for (const QString &nom : NomsIndex()) {
        // SQLite refuses to bind on a statement that has been stepped and not reset, so the reset
        // must precede each bind.
        existe.reinitialiser();
        existe.bind(1, nom);
        if (!existe.step()) absents << nom;
    }
    return absents;
}

bool CategorieZeroPresente(Base &base) {
    Instruction zero(base, QStringLiteral("SELECT COUNT(*) FROM Categorie WHERE id = 0"));
    // COUNT(*) without GROUP BY gives exactly one row, even on an empty table.
    zero.step();
    return zero.entier(0) > 0;
}

std::map<std::int64_t, std::int64_t> TransactionsParValeur(Base &base, const QString &colonne,
                                                           std::int64_t &sansValeur) {
    std::map<std::int64_t, std::int64_t> nb;
    sansValeur = 0;
    // Le nom de colonne vient du programme, jamais d'un utilisateur.
    Instruction i(base, QStringLiteral("SELECT %1, COUNT(*) FROM Transactions GROUP BY %1").arg(colonne));
    while (i.step()) {
        // Null forms its own group. The += below adds up groups that read as the same integer: 3
        // rows and 2 rows give 5.
        if (i.estNull(0)) sansValeur += i.entier(1);
        else nb[i.entier(0)] += i.entier(1);
    }
    return nb;
}

void AnnulerEcritureInachevee(const QString &chemin) {
    Base base(chemin);
    // SQLite opens files lazily; this first read is what makes it find the journal and roll it
    // back.
    Instruction i(base, QStringLiteral("PRAGMA schema_version"));
    i.step();
}

std::vector<Defaut> ChercherDefauts(Base &base) {
    Defaut dateNull{QStringLiteral("date Null"), {}};
    Defaut dateFausse{QStringLiteral("date qui n'est pas une date AAAA-MM-JJ du calendrier"), {}};
    Defaut type{QStringLiteral("type autre que « Dépôt » ou « Retrait »"), {}};
    Defaut orphelin{QStringLiteral("compte inexistant (la liste des transactions ne la montre pas)"), {}};
    // A Null idCompte equals no id, so EXISTS gives 0 and the row counts as an orphan.
    Instruction i(base, QStringLiteral(
                            "SELECT IndexTransaction, DateTransaction, TypeTransaction, "
                            "EXISTS (SELECT 1 FROM Compte WHERE Compte.id = Transactions.idCompte) "
                            "FROM Transactions ORDER BY IndexTransaction"));
    while (i.step()) {
        const std::int64_t cle = i.entier(0);
        const Valeur date = i.colonne(1);
        const Valeur t = i.colonne(2);
        // A row gets at most one date defect, but type and account are tested separately, so one
        // key can appear in three lists.
        if (date.estNull()) dateNull.cles.push_back(cle);
        else if (!date.estTexte() || !DateValide(date.versTexte())) dateFausse.cles.push_back(cle);
        if (!t.estTexte() || (t.versTexte() != kDepot && t.versTexte() != kRetrait)) type.cles.push_back(cle);
        if (i.entier(3) == 0) orphelin.cles.push_back(cle);
    }
    std::vector<Defaut> defauts;
    // Pointers let the loop move each key list out; the order here is the order of the report.
    for (Defaut *d : {&dateNull, &dateFausse, &type, &orphelin})
        if (!d->cles.empty()) defauts.push_back(std::move(*d));
    return defauts;
}

// The callback gets the live statement, so it must read its values before returning: the next step
// replaces the row.
void ParcourirEntrees(Base &base, const QString &table, const std::function<void(const Instruction &)> &ligne) {
    Instruction lire(base, QStringLiteral("SELECT id, nom FROM %1 ORDER BY id").arg(table));
    while (lire.step()) ligne(lire);
}

void ParcourirTransactions(Base &base, const std::function<void(const Instruction &)> &ligne) {
    Instruction lire(base, QStringLiteral("SELECT IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                                          "MontantTransaction, idCompte, idCategorie FROM Transactions "
                                          "ORDER BY IndexTransaction"));
    while (lire.step()) ligne(lire);
}

}  // namespace kesmar
