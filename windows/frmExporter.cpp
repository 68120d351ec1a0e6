// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmExporter.h"

#include "export.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace kesmar {

// Exports transactions to a CSV file, limited if wished to one account or one year. The
// constructor only lays out the window; Form_Load() must run before it is shown, to fill the two
// selectors, whose row 0 means no limit. cmdExporter_Click() then turns the selectors into a
// filter, asks for a file, confirms a replacement, writes, and closes the window only on success.
frmExporter::frmExporter(ModBD &bd_, BoitesMessages &boites_, DialoguesFichier &dialogues_, QWidget *parent,
                         QDate aujourdhui_)
    : QDialog(parent), bd(bd_), boites(boites_), dialogues(dialogues_), aujourdhui(aujourdhui_) {
    setWindowTitle(QStringLiteral("Exporter"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Le reste du programme attend la fin de l'export.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(Twips(0, 0, 5160, 1620).size());

    Label1 = Etiquette(this, QStringLiteral("Compte :"), Twips(120, 150, 855, 255));
    cboCompte = new QComboBox(this);
    cboCompte->setGeometry(Twips(1080, 120, 3960, 315));
    Label2 = Etiquette(this, QStringLiteral("Année :"), Twips(120, 570, 855, 255));
    cboAnnee = new QComboBox(this);
    cboAnnee->setGeometry(Twips(1080, 540, 2175, 315));
    Label1->setBuddy(cboCompte);
    Label2->setBuddy(cboAnnee);
    cmdExporter = Bouton(this, QStringLiteral("&Exporter…"), Twips(2640, 1080, 1155, 375));
    cmdExporter->setToolTip(QStringLiteral("Choisir le fichier où écrire les transactions"));
    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), Twips(3885, 1080, 1155, 375));
    connect(cmdExporter, &QPushButton::clicked, this, &frmExporter::cmdExporter_Click);
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

// The order matters: cmdExporter_Click() recognizes the comma format by its position, 1, in this
// list.
QStringList frmExporter::Filtres() {
    return {QStringLiteral("Tableur (CSV ;) (*.csv)"), QStringLiteral("CSV (,) (*.csv)")};
}

bool frmExporter::Form_Load() {
    cboCompte->clear();
    cboAnnee->clear();
    // These first rows carry no data; they are recognized by their index 0, so they must be added
    // before the others.
    cboCompte->addItem(QStringLiteral("Tous les comptes"));
    cboAnnee->addItem(QStringLiteral("Toutes les années"));
    try {
        for (const Entree &e : bd.LireComptes()) cboCompte->addItem(e.nom, e.id);
        // The year is shown as text but stored as an integer, the form the filter reads.
        for (const QString &a : bd.LireAnnees()) cboAnnee->addItem(a, a.toInt());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les comptes et les années n'ont pas pu être lus"), e);
        return false;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les comptes et les années n'ont pas pu être lus"), r);
        return false;
    }
    cboCompte->setCurrentIndex(0);
    cboAnnee->setCurrentIndex(0);
    return true;
}

void frmExporter::cmdExporter_Click() {
    FiltreExport filtre;
    // On row 0 the field is left untouched, which means no limit on the account; the year works
    // the same way.
    if (cboCompte->currentIndex() > 0) filtre.idCompte = cboCompte->currentData().toInt();
    if (cboAnnee->currentIndex() > 0) filtre.annee = cboAnnee->currentData().toInt();

    const QString propose = QDir(DossierPropose(QStringLiteral("export")))
                                .filePath(QStringLiteral("kesmar-%1.csv").arg(aujourdhui.toString(QStringLiteral("yyyy-MM-dd"))));
    const auto choix = dialogues.Enregistrer(this, QStringLiteral("Exporter"), propose, Filtres());
    // Without a path nothing is written, and the window stays open.
    if (!choix || choix->chemin.isEmpty()) return;
    // The folder is remembered as soon as it is chosen, even if the replacement is then declined
    // or the write fails.
    RetenirDossier(QStringLiteral("export"), choix->chemin);
    // Any position other than 1 gives the semicolon format.
    const FormeExport forme = choix->filtre == 1 ? FormeExport::Script : FormeExport::Tableur;

    // Read once and used twice: for the question, then as the permission to replace passed to the
    // export. It is true there only after a Oui.
    const bool existe = QFileInfo::exists(choix->chemin);
    if (existe && !boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                                         QStringLiteral("Le fichier « %1 » existe déjà.\nVoulez-vous le remplacer ?")
                                             .arg(QFileInfo(choix->chemin).fileName())))
        return;

    std::int64_t n = 0;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        n = ExporterDansFichier(bd.base(), forme, filtre, choix->chemin, existe);
        // Override cursors stack, so success and both error paths each restore it once, before any
        // box appears.
        QApplication::restoreOverrideCursor();
    } catch (const ErreurBD &e) {
        QApplication::restoreOverrideCursor();
        AfficherErreurBD(boites, this, QStringLiteral("L'export n'a pas été écrit"), e);
        return;
    } catch (const Refus &r) {
        QApplication::restoreOverrideCursor();
        AfficherRefus(boites, this, QStringLiteral("L'export n'a pas été écrit"), r);
        return;
    }
    // An export of 0 transactions is also a success and takes the singular.
    boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                    n <= 1 ? QStringLiteral("%1 transaction exportée dans « %2 ».").arg(n).arg(choix->chemin)
                           : QStringLiteral("%1 transactions exportées dans « %2 ».").arg(n).arg(choix->chemin));
    accept();
}

void frmExporter::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Subtracting half the window from the parent's centre gives the top left corner: centre (599,
    // 449) and a 400 × 100 window, whose own centre is (199, 49), give (400, 400).
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
}

}  // namespace kesmar
