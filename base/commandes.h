// SPDX-License-Identifier: GPL-3.0-or-later
// Les commandes de kesmar-base, appelables depuis les tests.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <span>

namespace kesmar::outil {

// Une commande qui écrit dans un registre existant : elle prend le verrou du registre, que
// kesmar tient tant qu'il a le fichier ouvert, et refuse pendant ce temps.
struct CommandeEcrivante {
    QStringList debut;  // les mots de la commande
    QString option;     // si non vide : la commande n'écrit qu'avec cette option
    int rang = 0;       // le fichier écrit : rang parmi les arguments qui suivent, options à part
    QString sauf;       // si non vide : la commande n'écrit rien avec cette option
    // Une ligne entière qui écrit pour de bon, que les essais lancent : F y tient la place du
    // registre (comptes 1 et 2, catégorie 1), COPIE d'une copie d'un autre registre, ANCIEN
    // d'un ancien fichier Access, RELEVE d'un relevé CSV, ORPHELIN de l'id d'un compte absent
    // qui a des transactions, BUDGET de l'id d'une catégorie qui a un budget, VRETRAIT et VDEPOT
    // d'un retrait et d'un dépôt à lier, VLIE d'une moitié de virement.
    QStringList exemple;
    QString nom() const;  // « compte ajouter », « verifier --reparer »…
};

// Toutes les commandes de l'outil qui écrivent dans un fichier existant. Toute nouvelle
// commande qui écrit s'ajoute ici : le verrou la garde alors, et les essais la lancent.
std::span<const CommandeEcrivante> CommandesEcrivantes();

// Le fichier qu'écrit cette ligne de commande (arguments sans le nom du programme), "" si
// elle n'écrit dans aucun fichier existant (ou si elle est mal écrite : elle le dira elle-même).
QString FichierEcrit(const QStringList &arguments);

// Exécute une commande (arguments sans le nom du programme) ; renvoie le code de sortie.
// Les résultats vont sur sortie, les erreurs (une phrase en français) sur erreurs.
int Executer(const QStringList &arguments, QTextStream &sortie, QTextStream &erreurs);

}  // namespace kesmar::outil
