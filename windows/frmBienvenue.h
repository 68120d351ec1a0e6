// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre d'accueil d'un premier démarrage (ou quand le registre de la dernière fois est
// introuvable) : créer un registre, convertir un ancien fichier Access, ouvrir un registre
// existant, ou quitter. Rien n'y demande un terminal.
#pragma once

#include "boites.h"
#include "demarrage.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kesmar {

// Les sélecteurs de fichiers, passés par le constructeur (les tests répondent à leur place).
class ChoixFichiers {
public:
    virtual ~ChoixFichiers() = default;
    // Un fichier existant ; "" si l'utilisateur renonce.
    virtual QString Ouvrir(QWidget *parent, const QString &titre, const QString &filtre) = 0;
};

class ChoixFichiersQt : public ChoixFichiers {
public:
    QString Ouvrir(QWidget *parent, const QString &titre, const QString &filtre) override;
};

class frmBienvenue : public QDialog {
    Q_OBJECT
public:
    // registreNeuf : où créer ou convertir (la place habituelle) ; dernierIntrouvable : le
    // registre de la dernière fois quand il manque, "" sinon.
    frmBienvenue(BoitesMessages &boites, Convertisseur &convertisseur, ChoixFichiers &choix, QString registreNeuf,
                 QString dernierIntrouvable = QString(), QWidget *parent = nullptr);

    // Le registre à ouvrir, une fois la fenêtre acceptée.
    QString registre() const { return registre_; }

    QLabel *lblTitre, *lblMessage;
    QPushButton *cmdReessayer = nullptr;  // seulement quand le registre retenu est introuvable
    QPushButton *cmdCreer, *cmdConvertir, *cmdOuvrir, *cmdQuitter;
    // La page du nouveau registre.
    QLabel *lblNomCompte, *lblOuCree;
    QLineEdit *txtNomCompte;
    QPushButton *cmdCreerRegistre, *cmdRetour;
    QStackedWidget *pages;

public slots:
    void cmdReessayer_Click();
    void cmdCreer_Click();
    void cmdCreerRegistre_Click();
    void cmdRetour_Click();
    void cmdConvertir_Click();
    void cmdOuvrir_Click();
    void reject() override;  // Échap : retour depuis la page du nouveau registre, sinon Quitter

private:
    void ouvrir(const QString &chemin);
    bool placeLibre();
    BoitesMessages &boites;
    Convertisseur &convertisseur;
    ChoixFichiers &choix;
    QString registreNeuf_, dernierIntrouvable_, registre_;
};

}  // namespace kesmar
