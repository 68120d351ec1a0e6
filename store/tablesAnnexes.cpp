// SPDX-License-Identifier: GPL-3.0-or-later
#include "tablesAnnexes.h"

#include "sqlite.h"

#include <sqlite3.h>

#include <stdexcept>

namespace kesmar {

const std::vector<TableAnnexe> &TablesAnnexes() {
    // Chaque ajout déclare ici sa table (une entrée par table).
    static const std::vector<TableAnnexe> tables = {
        // Rapprochement : une ligne par transaction pointée ; idRapprochement une fois rapprochée.
        {QStringLiteral("kesmar_pointage"),
         {QStringLiteral("IndexTransaction"), QStringLiteral("idRapprochement")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_pointage (IndexTransaction INTEGER PRIMARY KEY, "
                        "idRapprochement INTEGER);"
                        "CREATE INDEX IF NOT EXISTS kesmar_pointage_rapprochement ON kesmar_pointage (idRapprochement);"),
         true, QString(), QString(), QStringLiteral("pointage"), QStringLiteral("pointages")},
        // Un relevé rapproché ; les soldes en dix-millièmes ; Equilibre 0 : changé depuis.
        {QStringLiteral("kesmar_rapprochement"),
         {QStringLiteral("id"), QStringLiteral("idCompte"), QStringLiteral("DateReleve"), QStringLiteral("SoldeReleve"),
          QStringLiteral("SoldeDepart"), QStringLiteral("FaitLe"), QStringLiteral("Equilibre")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_rapprochement (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "idCompte INTEGER NOT NULL, DateReleve TEXT NOT NULL, SoldeReleve INTEGER NOT NULL, "
                        "SoldeDepart INTEGER NOT NULL, FaitLe TEXT NOT NULL, Equilibre INTEGER NOT NULL DEFAULT 1);"
                        "CREATE INDEX IF NOT EXISTS kesmar_rapprochement_compte ON kesmar_rapprochement (idCompte);"),
         false, QStringLiteral("idCompte"), QString(), QStringLiteral("rapprochement"), QStringLiteral("rapprochements")},
        // Date et solde du dernier relevé importé d'un compte, proposés au prochain rapprochement.
        // Sans colonne de compte déclarée : ce n'est qu'une proposition, qui n'empêche pas de
        // supprimer le compte et ne le suit pas (une par compte).
        {QStringLiteral("kesmar_releve_attendu"),
         {QStringLiteral("idCompte"), QStringLiteral("DateReleve"), QStringLiteral("SoldeReleve")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_releve_attendu (idCompte INTEGER PRIMARY KEY, "
                        "DateReleve TEXT NOT NULL, SoldeReleve INTEGER NOT NULL);"),
         false, QString(), QString(), QStringLiteral("solde de relevé attendu"), QStringLiteral("soldes de relevé attendus")},
        // Relevés : l'identifiant de la banque (FITID) de chaque transaction importée, par compte.
        {QStringLiteral("kesmar_releve"),
         {QStringLiteral("idCompte"), QStringLiteral("fitid"), QStringLiteral("IndexTransaction")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_releve (idCompte INTEGER NOT NULL, fitid TEXT NOT NULL, "
                        "IndexTransaction INTEGER NOT NULL, UNIQUE (idCompte, fitid));\n"
                        "CREATE INDEX IF NOT EXISTS kesmar_releve_transaction ON kesmar_releve (IndexTransaction);"),
         true, QStringLiteral("idCompte"), QString(), QStringLiteral("transaction importée d'un relevé"),
         QStringLiteral("transactions importées d'un relevé")},
        // Relevés : le compte du registre choisi pour chaque compte de la banque.
        {QStringLiteral("kesmar_releve_compte"),
         {QStringLiteral("compteBanque"), QStringLiteral("idCompte")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_releve_compte (compteBanque TEXT PRIMARY KEY, "
                        "idCompte INTEGER NOT NULL);"),
         false, QStringLiteral("idCompte"), QString(), QStringLiteral("compte de la banque associé"),
         QStringLiteral("comptes de la banque associés")},
        // Relevés : la correspondance des colonnes d'un CSV, par en-tête.
        {QStringLiteral("kesmar_releve_csv"),
         {QStringLiteral("entete"), QStringLiteral("reglages")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_releve_csv (entete TEXT PRIMARY KEY, reglages TEXT NOT NULL);"),
         false, QString(), QString(), QStringLiteral("réglage de relevé CSV"), QStringLiteral("réglages de relevé CSV")},
        // Opérations périodiques : la règle et le nombre d'occurrences passées, jamais la prochaine date.
        {QStringLiteral("kesmar_periodiques"),
         {QStringLiteral("idPeriodique"), QStringLiteral("idCompte"), QStringLiteral("idCategorie"),
          QStringLiteral("TypeTransaction"), QStringLiteral("MontantTransaction"), QStringLiteral("DetailsTransaction"),
          QStringLiteral("UniteRythme"), QStringLiteral("NbUnites"), QStringLiteral("DateAncre"),
          QStringLiteral("NbPassees"), QStringLiteral("DateFin"), QStringLiteral("NbFin")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_periodiques ("
                        "idPeriodique INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "idCompte INTEGER NOT NULL, "
                        "idCategorie INTEGER, "
                        "TypeTransaction TEXT NOT NULL, "
                        "MontantTransaction REAL NOT NULL, "
                        "DetailsTransaction TEXT NOT NULL, "
                        "UniteRythme TEXT NOT NULL CHECK (UniteRythme IN ('jour', 'semaine', 'mois', 'annee')), "
                        "NbUnites INTEGER NOT NULL CHECK (NbUnites >= 1), "
                        "DateAncre TEXT NOT NULL, "
                        "NbPassees INTEGER NOT NULL DEFAULT 0 CHECK (NbPassees >= 0), "
                        "DateFin TEXT, "
                        "NbFin INTEGER CHECK (NbFin IS NULL OR NbFin >= 1))"),
         false, QStringLiteral("idCompte"), QStringLiteral("idCategorie"), QStringLiteral("opération périodique"),
         QStringLiteral("opérations périodiques")},
        // Règles de catégories, dans l'ordre de Rang ; Genre « contient » ou « motif » ; montants en
        // dix-millièmes. Une catégorie supprimée les emporte avec ses transactions (ou les laisse sans).
        {QStringLiteral("kesmar_regles_categories"),
         {QStringLiteral("idRegle"), QStringLiteral("Rang"), QStringLiteral("Genre"), QStringLiteral("Texte"),
          QStringLiteral("TypeTransaction"), QStringLiteral("MontantMin"), QStringLiteral("MontantMax"),
          QStringLiteral("idCategorie")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_regles_categories (idRegle INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "Rang INTEGER NOT NULL, Genre TEXT NOT NULL CHECK (Genre IN ('contient', 'motif')), "
                        "Texte TEXT NOT NULL, TypeTransaction TEXT, MontantMin INTEGER, MontantMax INTEGER, "
                        "idCategorie INTEGER)"),
         false, QString(), QStringLiteral("idCategorie"), QStringLiteral("règle de catégorie"),
         QStringLiteral("règles de catégories")},
        // Ce que le registre a appris pour proposer des catégories (voir apprentissage.h) : un indice
        // refait au besoin, ses comptes et catégories ne sont pas des usages. Son sceau : une ligne.
        {QStringLiteral("kesmar_apprentissage"),
         {QStringLiteral("Genre"), QStringLiteral("Cle"), QStringLiteral("idCompte"), QStringLiteral("idCategorie"),
          QStringLiteral("Nb")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_apprentissage (Genre INTEGER NOT NULL, Cle TEXT NOT NULL, "
                        "idCompte INTEGER NOT NULL, idCategorie INTEGER NOT NULL, Nb INTEGER NOT NULL, "
                        "PRIMARY KEY (Genre, Cle, idCompte, idCategorie)) WITHOUT ROWID"),
         false, {}, {}, QStringLiteral("catégorie apprise"), QStringLiteral("catégories apprises")},
        {QStringLiteral("kesmar_apprentissage_sceau"),
         {QStringLiteral("Version"), QStringLiteral("NbLignes"), QStringLiteral("MaxIndex")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_apprentissage_sceau (Version INTEGER NOT NULL, "
                        "NbLignes INTEGER NOT NULL, MaxIndex INTEGER NOT NULL, PRIMARY KEY (Version)) WITHOUT ROWID"),
         false, {}, {}, QStringLiteral("catégorie apprise"), QStringLiteral("catégories apprises")},
        // Budget : le montant prévu d'une catégorie (Null : sans catégorie) à partir d'un mois, ou
        // pour ce mois seulement (SeulMois 1) ; Sens 1 revenu, -1 dépense ; Montant en dix-millièmes.
        {QStringLiteral("kesmar_budgets"),
         {QStringLiteral("idBudget"), QStringLiteral("idCategorie"), QStringLiteral("Mois"), QStringLiteral("SeulMois"),
          QStringLiteral("Sens"), QStringLiteral("Montant")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_budgets (idBudget INTEGER PRIMARY KEY, idCategorie INTEGER, "
                        "Mois TEXT NOT NULL, SeulMois INTEGER NOT NULL CHECK (SeulMois IN (0, 1)), "
                        "Sens INTEGER NOT NULL CHECK (Sens IN (-1, 1)), Montant INTEGER NOT NULL CHECK (Montant >= 0));"
                        "CREATE UNIQUE INDEX IF NOT EXISTS kesmar_budgets_cle ON kesmar_budgets "
                        "(ifnull(idCategorie, 0), Mois, SeulMois);"),
         false, QString(), QStringLiteral("idCategorie"), QStringLiteral("montant prévu du budget"),
         QStringLiteral("montants prévus du budget")},
        // Budget : les comptes laissés hors du budget (tous les autres comptent). Pas un usage du
        // compte : sa suppression retire sa ligne.
        {QStringLiteral("kesmar_budgets_exclus"), {QStringLiteral("idCompte")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_budgets_exclus (idCompte INTEGER PRIMARY KEY);"), false, {}, {},
         QStringLiteral("compte hors du budget"), QStringLiteral("comptes hors du budget")},
        // Opérations périodiques qui sont des virements : le compte qui reçoit chaque retrait.
        {QStringLiteral("kesmar_periodiques_virement"), {QStringLiteral("idPeriodique"), QStringLiteral("idCompteVers")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_periodiques_virement (idPeriodique INTEGER PRIMARY KEY, "
                        "idCompteVers INTEGER NOT NULL);"),
         false, QStringLiteral("idCompteVers"), {}, QStringLiteral("virement périodique"),
         QStringLiteral("virements périodiques")},
        // Virements : le retrait et le dépôt d'un même mouvement entre deux comptes. Deux clés de
        // transaction : supprimer l'une des deux lignes retire le lien ; un déplacement le garde
        // (les clés ne changent pas).
        {QStringLiteral("kesmar_virements"), {QStringLiteral("IndexRetrait"), QStringLiteral("IndexDepot")},
         QStringLiteral("CREATE TABLE IF NOT EXISTS kesmar_virements (IndexRetrait INTEGER PRIMARY KEY, "
                        "IndexDepot INTEGER NOT NULL UNIQUE);"),
         false, {}, {}, QStringLiteral("virement"), QStringLiteral("virements"),
         {QStringLiteral("IndexRetrait"), QStringLiteral("IndexDepot")}},
    };
    return tables;
}

QString CompterLignesAnnexes(const TableAnnexe &table, std::int64_t n) {
    // Jamais le nom interne de la table dans une phrase : une table sans libellé dit « ligne annexe ».
    const QString un = table.libelle.isEmpty() ? QStringLiteral("ligne annexe") : table.libelle;
    const QString plusieurs = table.libellePluriel.isEmpty() ? QStringLiteral("lignes annexes") : table.libellePluriel;
    return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? plusieurs : un);
}

const TableAnnexe &TableAnnexeNommee(const QString &nom) {
    for (const TableAnnexe &t : TablesAnnexes())
        if (t.nom == nom) return t;
    throw std::logic_error("table annexe non déclarée : " + nom.toStdString());
}

EtatAnnexe EtatTableAnnexe(Base &base, const TableAnnexe &table) {
    Instruction existe(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    existe.bind(1, table.nom);
    if (!existe.step()) return EtatAnnexe::Absente;
    // Le nom vient de la liste du programme, jamais d'un utilisateur.
    Instruction colonnes(base, QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table.nom));
    QStringList vues;
    while (colonnes.step()) vues << colonnes.texte(0);
    return vues == table.colonnes ? EtatAnnexe::Conforme : EtatAnnexe::Etrangere;
}

QString MessageTableEtrangere(const TableAnnexe &table) {
    return QStringLiteral("la table « %1 » de ce fichier n'a pas les colonnes attendues (elle a sans doute été "
                          "faite par un autre programme) ; cette fonction ne peut pas s'en servir")
        .arg(table.nom);
}

bool TableAnnexeLisible(Base &base, const TableAnnexe &table) {
    switch (EtatTableAnnexe(base, table)) {
    case EtatAnnexe::Absente: return false;
    case EtatAnnexe::Conforme: return true;
    case EtatAnnexe::Etrangere: break;
    }
    throw Refus(MessageTableEtrangere(table));
}

void AssurerTableAnnexe(Base &base, const TableAnnexe &table) {
    if (!TableAnnexeLisible(base, table)) base.executer(table.creation);
}

void SupprimerLignesAnnexes(Base &base, long long indexTransaction) {
    for (const TableAnnexe &t : TablesAnnexes()) {
        QStringList cles = t.clesTransaction;
        if (t.lieeATransaction) cles.prepend(QStringLiteral("IndexTransaction"));
        if (cles.isEmpty() || EtatTableAnnexe(base, t) != EtatAnnexe::Conforme) continue;
        for (const QString &cle : cles) {
            Instruction i(base, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.nom, cle));
            i.bind(1, static_cast<std::int64_t>(indexTransaction));
            i.executer();
        }
    }
}

}  // namespace kesmar
