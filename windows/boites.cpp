#include "boites.h"

#include "modBD.h"

#include <QMessageBox>
#include <QPushButton>

namespace kesmar {

void BoitesQt::Afficher(QWidget *parent, Icone icone, const QString &titre, const QString &texte) {
    QMessageBox::Icon i = QMessageBox::Information;
    switch (icone) {
    case Icone::Information: i = QMessageBox::Information; break;
    case Icone::Avertissement: i = QMessageBox::Warning; break;
    case Icone::Question: i = QMessageBox::Question; break;
    case Icone::Critique: i = QMessageBox::Critical; break;
    }
    QMessageBox boite(i, titre, texte, QMessageBox::Ok, parent);
    boite.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    boite.exec();
}

bool BoitesQt::DemanderOuiNon(QWidget *parent, const QString &titre, const QString &texte) {
    QMessageBox boite(QMessageBox::Question, titre, texte, QMessageBox::Yes | QMessageBox::No, parent);
    boite.button(QMessageBox::Yes)->setText(QStringLiteral("&Oui"));
    boite.button(QMessageBox::No)->setText(QStringLiteral("&Non"));
    boite.setDefaultButton(QMessageBox::No);
    boite.setEscapeButton(QMessageBox::No);
    return boite.exec() == QMessageBox::Yes;
}

void AfficherErreurBD(BoitesMessages &boites, QWidget *parent, const QString &contexte, const ErreurBD &e) {
    boites.Afficher(parent, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                    contexte + QStringLiteral(" : ") + ExpliquerErreur(e) + u'.');
}

}  // namespace kesmar
