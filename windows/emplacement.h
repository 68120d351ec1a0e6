// SPDX-License-Identifier: GPL-3.0-or-later
// Où est le registre. Installé, le dossier du programme (/usr/bin) n'est ni à l'utilisateur
// ni inscriptible : le premier trouvé l'emporte, dans cet ordre : le fichier nommé sur la
// ligne de commande ; Transactions.db dans le dossier du programme (un programme déballé dans
// un dossier à lui ouvre le sien) ; celui ouvert la dernière fois (retenu dans
// ~/.config/kesmar/) ; sinon $XDG_DATA_HOME/kesmar/Transactions.db, où un nouveau registre
// est créé.
#pragma once

#include <QString>
#include <QStringList>

namespace kesmar {

struct Emplacement {
    enum class Origine { LigneDeCommande, DernierOuvert, DossierProgramme, DossierDonnees };
    QString chemin;  // le fichier à ouvrir ; peut ne pas exister encore (à convertir ou à créer)
    Origine origine = Origine::DossierDonnees;
    // Le registre ouvert la dernière fois, quand il est introuvable (disque débranché, dossier
    // renommé) : on ne passe pas alors à un autre registre, la fenêtre d'accueil le dit.
    QString dernierIntrouvable;
};

// arguments : ceux du programme, sans son nom.
Emplacement TrouverRegistre(const QStringList &arguments, const QString &dossierProgramme);

// $XDG_DATA_HOME/kesmar/Transactions.db (~/.local/share/kesmar/ par défaut).
QString RegistreParDefaut();

// Le fichier des réglages : $XDG_CONFIG_HOME/kesmar/kesmar.conf.
QString FichierReglages();
// Le registre ouvert la dernière fois ("" s'il n'y en a pas) ; le retenir.
QString DernierRegistre();
void RetenirRegistre(const QString &chemin);

// La fenêtre d'accueil remplace-t-elle l'ouverture ? Oui quand le registre retenu est
// introuvable, ou quand rien n'a été trouvé à la place habituelle ni d'ancien fichier à côté.
bool AccueilNecessaire(const Emplacement &e);

}  // namespace kesmar
