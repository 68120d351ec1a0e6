// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmSaisieEntree.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kesmar {

// Asks for a name and, if avecSolde is set, an opening balance with its date, then hands them to
// the ecrire function given by the caller. The dialog knows nothing of what is written: it checks
// the balance fields, calls ecrire, and closes only if that call returns without throwing. The
// balance controls stay null when they are not wanted, and cmdOK_Click relies on this to know
// whether to read them.
frmSaisieEntree::frmSaisieEntree(BoitesMessages &boites_, const QString &titre, const QString &nom, bool avecSolde,
                                 Ecriture ecrire_, const QString &contexte, QWidget *parent)
    : QDialog(parent), boites(boites_), ecrire(std::move(ecrire_)), contexteEchec(contexte) {
    setWindowTitle(titre);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);

    lblNom = Etiquette(this, QStringLiteral("Nom :"), QRect(12, 16, 110, 17));
    txtNom = new QLineEdit(nom, this);
    txtNom->setGeometry(126, 14, 210, 21);
    txtNom->setMaxLength(100);
    lblSolde = lblDollar = lblDateSolde = nullptr;
    txtSolde = txtDateSolde = nullptr;
    // Bottom of the fields, from which buttons and height follow: 48 gives buttons at 52 and a
    // height of 89, while the balance row raises it to 80, hence 84 and 121.
    int bas = 48;
    if (avecSolde) {
        lblSolde = Etiquette(this, QStringLiteral("Solde d'ouverture :"), QRect(12, 48, 110, 17));
        txtSolde = new QLineEdit(this);
        txtSolde->setGeometry(126, 46, 90, 21);
        txtSolde->setAlignment(Qt::AlignRight);
        txtSolde->setToolTip(QStringLiteral("Facultatif ; négatif pour un découvert"));
        lblDollar = Etiquette(this, QStringLiteral("$"), QRect(219, 48, 10, 17));
        lblDateSolde = Etiquette(this, QStringLiteral("au :"), QRect(236, 48, 26, 17));
        txtDateSolde = new QLineEdit(DateDuJour(), this);
        txtDateSolde->setGeometry(264, 46, 72, 21);
        txtDateSolde->setMaxLength(10);
        txtDateSolde->setToolTip(QStringLiteral("AAAA-MM-JJ"));
        bas = 80;
    }
    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), QRect(174, bas + 4, 78, 25));
    cmdOK = Bouton(this, QStringLiteral("OK"), QRect(258, bas + 4, 78, 25));
    setFixedSize(348, bas + 41);
    // Typing at once replaces the name when an existing one is being changed.
    txtNom->selectAll();
    txtNom->setFocus();

    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmSaisieEntree::cmdOK_Click);
}

void frmSaisieEntree::cmdOK_Click() {
    std::optional<SoldeOuverture> solde;
    // A blank balance means none: solde stays empty and the date is not even checked.
    if (txtSolde && !txtSolde->text().trimmed().isEmpty()) {
        // Les règles de la saisie d'une transaction ; un solde de 0 n'écrit aucune transaction.
        SoldeOuverture s;
        QString message;
        if (!DateValide(txtDateSolde->text())) message = QStringLiteral("La date n'est pas valide");
        // Checked last, so when both fields are wrong the message about the amount replaces the
        // one about the date.
        if (!LireMontant(txtSolde->text(), s.montant)) message = QStringLiteral("Le montant n'est pas numérique");
        if (!message.isEmpty()) {
            boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), message);
            return;
        }
        s.date = txtDateSolde->text();
        solde = s;
    }
    try {
        // The name is passed as typed; judging it is left to ecrire, which reports a refusal by
        // throwing.
        ecrire(txtNom->text(), solde);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, contexteEchec, e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, contexteEchec, r);
        return;
    }
    accept();
}

}  // namespace kesmar
