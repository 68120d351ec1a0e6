// SPDX-License-Identifier: GPL-3.0-or-later
// Saisie du nom d'un compte ou d'une catégorie (ajout ou changement de nom), avec, pour un
// nouveau compte, un solde d'ouverture facultatif et sa date. OK tente l'écriture : un refus ou
// un échec est dit dans une boîte « Erreur » et la saisie reste ouverte avec ce qui a été tapé.
#pragma once

#include "boites.h"
#include "comptes.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kesmar {

class frmSaisieEntree : public QDialog {
    Q_OBJECT
public:
    // ecrire : l'écriture à faire ; lève Refus ou ErreurBD. contexteEchec : « Le compte
    // n'a pas été ajouté », devant la cause d'un échec de la base.
    using Ecriture = std::function<void(const QString &nom, const std::optional<SoldeOuverture> &solde)>;
    frmSaisieEntree(BoitesMessages &boites, const QString &titre, const QString &nom, bool avecSolde, Ecriture ecrire,
                    const QString &contexteEchec, QWidget *parent = nullptr);

    QLabel *lblNom, *lblSolde, *lblDollar, *lblDateSolde;
    QLineEdit *txtNom, *txtSolde, *txtDateSolde;  // les deux derniers : nuls sans solde
    QPushButton *cmdAnnuler, *cmdOK;

public slots:
    void cmdOK_Click();

private:
    BoitesMessages &boites;
    Ecriture ecrire;
    QString contexteEchec;
};

}  // namespace kesmar
