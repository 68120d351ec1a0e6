// SPDX-License-Identifier: GPL-3.0-or-later
// Relevés bancaires (OFX, QIF, CSV) lus en lignes simples. Rien ici ne connaît le fichier de
// données : les lecteurs rendent des lignes, le module de données les compare et les écrit.
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kesmar::releves {

enum class Format { Auto, Ofx, Qif, Csv };

// Ordre du jour, du mois et de l'année dans une date.
enum class OrdreDate { Inconnu, AnneeMoisJour, JourMoisAnnee, MoisJourAnnee };

// Comment lire le fichier : chaque réglage laissé à sa valeur par défaut est deviné.
struct Options {
    Format format = Format::Auto;
    QString encodage;                 // "" : deviné ; "UTF-8", "ISO-8859-1", "WINDOWS-1252", "ISO-8859-15"
    OrdreDate ordreDate = OrdreDate::Inconnu;  // CSV et QIF
    QChar decimale;                   // ',' ou '.' ; nul : devinée (CSV et QIF)
    // CSV seulement (colonnes à partir de 0 ; -1 : devinée)
    QChar separateur;                 // ';', ',', '\t' ; nul : deviné
    int entete = -1;                  // -1 : deviné, 0 : sans, 1 : avec
    int colonneDate = -1;
    int colonneMontant = -1;          // un montant signé…
    int colonneDebit = -1;            // … ou deux colonnes débit / crédit
    int colonneCredit = -1;
    QList<int> colonnesDetails;       // vide : devinées
    bool deuxColonnes() const { return colonneDebit >= 0 || colonneCredit >= 0; }
};

// Une ligne du relevé. Une ligne refusée garde ce qui a pu être lu, et sa raison.
struct Ligne {
    int numero = 0;             // ligne du fichier (à partir de 1) ; 0 si le format n'en donne pas
    QString date;               // AAAA-MM-JJ ; "" si illisible
    std::int64_t montant = 0;   // signé, en dix-millièmes : positif = dépôt
    QString details;
    QString idBanque;           // FITID (OFX) ; "" sinon
    QString compteBanque;       // compte de la banque (OFX) ; "" sinon
    bool correction = false;    // enregistrement qui corrige ou efface une transaction antérieure
    QString refus;              // "" : ligne lisible ; sinon la raison du refus
};

// Un compte de la banque présent dans le fichier (OFX), avec le solde de fin de relevé.
struct CompteBanque {
    QString id;
    QString libelle;
    std::optional<std::int64_t> solde;  // LEDGERBAL, en dix-millièmes
    QString dateSolde;                  // AAAA-MM-JJ ou ""
};

struct Releve {
    Format format = Format::Auto;
    QString encodage;                   // celui qui a servi
    std::vector<Ligne> lignes;
    std::vector<CompteBanque> comptes;  // OFX : un par compte de la banque
    Options options;                    // les réglages qui ont servi (devinés ou donnés)
    // Ce que le fichier ne permet pas de deviner et que l'utilisateur doit choisir :
    // « date » (l'ordre jour/mois), « decimale », « colonnes ».
    QStringList aChoisir;
    // CSV : l'en-tête (s'il y en a un) et les premières lignes, pour régler la correspondance.
    QStringList entete;
    std::vector<QStringList> exemples;
    int nbColonnes = 0;
};

// Un fichier illisible dans son ensemble : phrase française, ligne si elle est connue.
class ErreurReleve : public std::runtime_error {
public:
    ErreurReleve(const QString &phrase, int ligne = 0)
        : std::runtime_error(phrase.toStdString()), phrase_(phrase), ligne_(ligne) {}
    const QString &phrase() const noexcept { return phrase_; }
    int ligne() const noexcept { return ligne_; }
    // « ligne 12 : phrase » ou la phrase seule.
    QString texte() const;

private:
    QString phrase_;
    int ligne_;
};

QString NomFormat(Format f);
// Noms d'encodage acceptés (« utf-8 », « latin-1 »…) → nom normalisé ; "" si inconnu.
QString NomEncodage(const QString &nom);
std::optional<Format> FormatNomme(const QString &nom);  // ofx, qif, csv

// Raisons de refus communes.
inline const QString kRefusDate = QStringLiteral("date illisible");
inline const QString kRefusMontantNul = QStringLiteral("montant nul");
inline const QString kRefusMontant = QStringLiteral("montant illisible");
inline const QString kRefusCorrection = QStringLiteral("correction de la banque, à reporter à la main");

}  // namespace kesmar::releves
