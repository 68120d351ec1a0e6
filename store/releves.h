// SPDX-License-Identifier: GPL-3.0-or-later
// Relevés bancaires face au registre : ce qui est nouveau, ce qui y est déjà, et l'écriture
// des lignes choisies. Les lignes viennent des lecteurs (processus enfant) sous forme simple ;
// rien ici ne lit de fichier de banque.
//
// Règles :
// - un identifiant de la banque (FITID) déjà vu pour le compte désigne sa transaction ;
// - sinon, par occurrence : pour un compte, une date, un type et un montant au centime, n lignes
//   du relevé contre m transactions du compte donnent max(0, n − m) lignes nouvelles. Une ligne
//   qui a un FITID inconnu n'est rapprochée que de transactions sans FITID ;
// - l'import n'écrit que des lignes nouvelles ; il ne change ni n'efface jamais une transaction.
#pragma once

#include <QString>

#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace kesmar {

class Base;

// Une opération d'un relevé, telle que le lecteur l'a rendue.
struct OperationReleve {
    QString date;               // AAAA-MM-JJ ("" si illisible)
    std::int64_t montant = 0;   // signé, en dix-millièmes : positif → « Dépôt », négatif → « Retrait »
    QString details;
    QString idBanque;           // FITID ("" : aucun)
    QString refus;              // "" : ligne lisible ; sinon la raison pour laquelle elle est refusée
    // La catégorie écrite avec la ligne (0 : aucune) : celle d'une règle ou d'une proposition
    // acceptée. Une catégorie disparue avant l'écriture n'est pas écrite.
    std::int64_t idCategorie = 0;
};

// L'opération d'une ligne rendue par un lecteur de relevés (releves::Ligne : date, montant,
// details, idBanque, refus), et celles de toutes les lignes, dans l'ordre. Gabarit : le module
// de données ne dépend pas des lecteurs.
template <class Ligne>
OperationReleve OperationDe(const Ligne &l) {
    return {l.date, l.montant, l.details, l.idBanque, l.refus};
}
template <class Lignes>
std::vector<OperationReleve> OperationsReleve(const Lignes &lignes) {
    std::vector<OperationReleve> ops;
    ops.reserve(std::size(lignes));
    for (const auto &l : lignes) ops.push_back(OperationDe(l));
    return ops;
}

enum class StatutReleve { Nouvelle, DejaPresente, Refusee };

struct ApercuOperation {
    StatutReleve statut = StatutReleve::Nouvelle;
    QString raison;                    // pour une ligne refusée
    std::int64_t indexTrouve = 0;      // déjà présente : la transaction du registre qui lui répond
    QString dateTrouvee, detailsTrouves;
    bool parIdBanque = false;          // reconnue par son FITID
};

// Type et montant écrits pour une opération : « Dépôt » ou « Retrait », valeur absolue.
QString TypeOperation(const OperationReleve &op);
double MontantOperation(const OperationReleve &op);

// Compare le relevé au compte, sans rien écrire.
std::vector<ApercuOperation> ComparerReleve(Base &base, int idCompte, const std::vector<OperationReleve> &ops);

// Ce que l'import retient pour la fois suivante (dans la même écriture).
struct SouvenirsReleve {
    QString compteBanque;  // compte de la banque importé dans idCompte ("" : rien à retenir)
    QString cleCsv;        // en-tête d'un CSV ("" : rien à retenir)…
    QString reglagesCsv;   // … et la correspondance de ses colonnes
    // Solde de fin du relevé (OFX LEDGERBAL) et sa date : proposés au prochain rapprochement
    // du compte (rien si l'un manque).
    std::optional<std::int64_t> soldeFinal;
    QString dateSoldeFinal;
};

// Ce que l'import a fait : les transactions écrites et celles que le relevé a reconnues, dans
// l'ordre du relevé. Elles viennent de la banque : l'import les pointe, dans la même écriture.
struct ResultatImport {
    std::vector<std::int64_t> ecrites;        // IndexTransaction des lignes écrites
    std::vector<std::int64_t> dejaPresentes;  // IndexTransaction reconnues (lignes non écrites)
    int devenuesPresentes = 0;  // cochées comme nouvelles, mais écrites entre-temps par un autre programme
};

// Écrit les lignes cochées, en une seule écriture (BEGIN IMMEDIATE) : toutes ou aucune.
// La comparaison est refaite dans l'écriture : une ligne « Nouvelle » à l'aperçu qui est
// devenue « Déjà présente » est sautée et comptée ; une ligne « Déjà présente » cochée par
// l'utilisateur est écrite ; une ligne refusée ne l'est jamais. Lève Refus ou ErreurBD.
ResultatImport ImporterReleve(Base &base, int idCompte, const std::vector<OperationReleve> &ops,
                              const std::vector<ApercuOperation> &apercu, const std::vector<bool> &cochees,
                              const SouvenirsReleve &souvenirs = {});

// Le compte du registre où ce compte de la banque a été importé la dernière fois.
std::optional<int> CompteAssocie(Base &base, const QString &compteBanque);
// La correspondance gardée pour un CSV de cet en-tête.
std::optional<QString> ReglagesCsvGardes(Base &base, const QString &cleCsv);

}  // namespace kesmar
