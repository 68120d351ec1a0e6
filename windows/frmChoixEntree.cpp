// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmChoixEntree.h"

#include "boites.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kesmar {

// Builds a fixed-size modal question whose layout follows its texts, with a drop-down of choices
// between them. The constructor places the widgets from top to bottom, each height setting the y
// of the next, and wires the two buttons to accept and reject. The caller runs exec() and then
// reads choisi(), which turns the dialog result and the combo row into one number.
frmChoixEntree::frmChoixEntree(const QString &titre, const QString &question, const QStringList &choix,
                               const QString &suite, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(titre);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    constexpr int largeur = 400;

    lblIcone = new QLabel(this);
    lblIcone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblIcone->setGeometry(12, 12, 32, 32);
    lblQuestion = new QLabel(question, this);
    lblQuestion->setWordWrap(true);
    const int texte = largeur - 56 - 12;
    // The width is fixed (400 - 56 - 12 = 332), so the height is asked of the label for that
    // width; a longer question wraps and pushes down everything placed after it.
    lblQuestion->setGeometry(56, 12, texte, lblQuestion->heightForWidth(texte));
    int y = lblQuestion->geometry().bottom() + 8;
    cboChoix = new QComboBox(this);
    cboChoix->addItems(choix);
    cboChoix->setGeometry(56, y, texte, 22);
    y += 30;
    lblSuite = new QLabel(suite, this);
    lblSuite->setWordWrap(true);
    lblSuite->setGeometry(56, y, texte, lblSuite->heightForWidth(texte));
    y = lblSuite->geometry().bottom() + 14;
    cmdOui = Bouton(this, QStringLiteral("&Oui"), QRect(largeur - 12 - 78 - 6 - 78, y, 78, 25));
    cmdNon = Bouton(this, QStringLiteral("&Non"), QRect(largeur - 12 - 78, y, 78, 25));
    setFixedSize(largeur, y + 25 + 12);

    setTabOrder(cboChoix, cmdOui);
    setTabOrder(cmdOui, cmdNon);
    cmdNon->setFocus();
    connect(cmdOui, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdNon, &QPushButton::clicked, this, &QDialog::reject);
}

// Closing the window also goes through reject, so it gives -1 like Non.
int frmChoixEntree::choisi() const { return result() == QDialog::Accepted ? cboChoix->currentIndex() : -1; }

}  // namespace kesmar
